
;SC61860 DISASSEMBLER Rev 0.15a - DISASSEMBLY LIST OF [prog.bin]

OUT	EQU	$1234	; output routine
XREG	EQU	$0010	; X register low

ORG	$5000
;
          LIDP    TBL+4*1+1             ;  two records
          CALL    OUT                   ;  output routine
          LP      XREG                  ;  X register low
          CALL    MDL500F
          JRP     MDL500F
          LIA     $00
          NOPW    
MDL500F:  
          RTN     
TBL:                                    ;  two records
          DB      $01,$02,$03,$04
          DB      $05,$06,$07,$08
WTAB:     
          DW      MDL500F
          DW      OUT                   ;  output routine
MSG:      
          DB      "HELLO!"
          DB      $0D
          DB      "OK"
PIC:      
          DB      &B10100101
          DB      &B00111100
