
;SC61860 DISASSEMBLER Rev 0.15a - DISASSEMBLY LIST OF [prog.bin]

XREG	EQU	$0008	; register X
PUTCHAR	EQU	$1D12	; print A, see 4010h

ORG	$4000
;
START	START
;
START:                                  ;4000: 
          LIP     XREG                  ;4000: 1208      "  "     4      :  register X
          LIDP    MSG                   ;4002: 104018    " @ "    8      :  greeting at $4018
          CALL    PRINT                 ;4005: 784010    "x@ "    8      :  show A
          CAL     PUTCHAR               ;4008: FD12      "  "     7      :  print A, see 4010h
          JRZP    LBL400D               ;400A: 3802      "8 "     7      
          INCA                          ;400C: 42        "B"      4      
LBL400D:                                ;400D: 
          RTN                           ;400D: 37        "7"      4      
          CAL     $1F00                 ;400E: FF00      "  "     7      
PRINT:                                  ;4010:                    :  show A
          LIA     $05                   ;4010: 0205      "  "     4      
          RTN                           ;4012: 37        "7"      4      
          LII     $40                   ;4013: 0040      " @"     4      
          DW      $1040                 ;4015: 1040      " @"            
          DB      $0E                   ;4017: 0E        " "             
MSG:                                    ;4018:                    :  greeting at $4018
          DB      "<&>"                 ;4018: 3C263E    "<&>"           
          DB      $22                   ;401B: 22        """             
          DB      "HI"                  ;401C: 4849      "HI"            
ICON:                                   ;401E: 
;...#
;..##
;.###
;####
;####
;.###
;..##
;...#
;#...
;.#..
;..#.
;...#
;...#
;..#.
;.#..
;#...
          DB      &B00011000            ;401E: 18        " "             
          DB      &B00111100            ;401F: 3C        "<"             
          DB      &B01111110            ;4020: 7E        "~"             
          DB      &B11111111            ;4021: FF        " "             
          DB      &B10000001            ;4022: 81        " "             
          DB      &B01000010            ;4023: 42        "B"             
          DB      &B00100100            ;4024: 24        "$"             
          DB      &B00011000            ;4025: 18        " "             
