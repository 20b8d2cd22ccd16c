 
;SC61860 DISASSEMBLER Rev 0.15a - DISASSEMBLY LIST OF [demo.bin]

PUTCHAR	EQU	$1D12	; ROM: print the character in A

ORG	$4000
;
START	START
;
START:	
	LIDP	MSG			;  greeting, zero-ended
	CALL	PRINT			;  print the zero-ended string at DP
	CALL	DRAW			;  point DP at the logo
	CASE1	$02,LBL401C
	CASE2	
	DL	$01,LBL4018
	DL	$02,LBL401A
	DW	LBL401C
	JRM	START
LBL4018:
	CLRA	
	RTN	
LBL401A:
	INCA	
	RTN	
LBL401C:
	RTN	
PRINT:					;  print the zero-ended string at DP
	LDD	
	CPIA	$00
	JRZP	LBL4027
	CAL	PUTCHAR			;  ROM: print the character in A
	IX	
	JRM	PRINT			;  print the zero-ended string at DP
LBL4027:
	RTN	
DRAW:					;  point DP at the logo
	LIDP	LOGO
	RTN	
MSG:					;  greeting, zero-ended
	DB	"HELLO!"
	DB	$00
LOGO:	
	INCBIN(LOGO.bmp)
