ORG	&H4000
          DB      $41,$42,$0D,$22
          DB      $B1,$FF,$9F,$5A
          DB      $E0,$DF
