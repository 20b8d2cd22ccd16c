
;SC61860 DISASSEMBLER Rev 0.15a - DISASSEMBLY LIST OF [prog.bin]

OUT	EQU	$1234	; output routine
XREG	EQU	$0010	; X register low

ORG	$5000
;
	LIDP	TBL+4*1+1		;5000: 105015	" P "	8	:  two records
	CALL	OUT			;5003: 781234	"x 4"	8	:  output routine
	LP	XREG			;5006: 90	" "	2	:  X register low
	CALL	MDL500F			;5007: 78500F	"xP "	8	
	JRP	MDL500F			;500A: 2C04	", "	7	
	LIA	$00			;500C: 0200	"  "	4	
	NOPW				;500E: 4D	"M"	2	
MDL500F:				;500F: 
	RTN				;500F: 37	"7"	4	
TBL:					;5010: 			:  two records
	DB	$01,$02,$03,$04		;5010: 01020304	"    "		
	DB	$05,$06,$07,$08		;5014: 05060708	"    "		
WTAB:					;5018: 
	DW	MDL500F			;5018: 500F	"P "		
	DW	OUT			;501A: 1234	" 4"		:  output routine
MSG:					;501C: 
	DB	"HELLO!"		;501C: 48454C4C	"HELL"		
					;5020: 4F21    	"O!"	
	DB	$0D			;5022: 0D	" "		
	DB	"OK"			;5023: 4F4B	"OK"		
PIC:					;5025: 
	DB	&B10100101		;5025: A5	"¥"		
	DB	&B00111100		;5026: 3C	"<"		
