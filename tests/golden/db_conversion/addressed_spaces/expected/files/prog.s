ORG	&H4000
          DB      $41,$42,$0D,$22       ;4000: 41420D22  "AB ""          
          DB      $B1,$FF,$9F,$5A       ;4004: B1FF9F5A  "±  Z"          
          DB      $E0,$DF               ;4008: E0DF      " ß"            
