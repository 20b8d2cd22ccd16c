
;SC61860 DISASSEMBLER Rev 0.15a - DISASSEMBLY LIST OF [prog.bin]


ORG	$0000
;
          NOPW    
LBL0001:  
          NOPW    
          JRM     $FFFFFFFE
          JRZM    LBL0001
          CALL    MDL000A
          RTN     
MDL000A:  
          CLRA    
          RTN     
