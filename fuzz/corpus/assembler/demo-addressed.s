
;SC61860 DISASSEMBLER Rev 0.15a - DISASSEMBLY LIST OF [demo.bin]

PUTCHAR	EQU	$1D12	; ROM: print the character in A

ORG	$4000
;
START	START
;
START:					;4000: 
	LIDP	MSG			;4000: 10402C	" @,"	8	: DP=402Ch
	CALL	PRINT			;4003: 78401D	"x@ "	8	: CALL $401D
	CALL	DRAW			;4006: 784028	"x@("	8	: CALL $4028
	CASE1	$02,LBL401C		;4009: 7A02401C	"z @ "	9	: K=02h, PUSH 401Ch
	CASE2				;400D: 69	"i"	2	: ON A GOTO...
	DL	$01,LBL4018		;400E: 014018	" @ "	7	: IF A=01 JUMP LBL4018
	DL	$02,LBL401A		;4011: 02401A	" @ "	7	: IF A=02 JUMP LBL401A
	DW	LBL401C			;4014: 401C	"@ "	12	: ELSE JUMP LBL401C
	JRM	START			;4016: 2D17	"- "	7	: JUMP $4000
LBL4018:				;4018: 
	CLRA				;4018: 23	"#"	2	: A=00h
	RTN				;4019: 37	"7"	4	: RETURN
LBL401A:				;401A: 
	INCA				;401A: 42	"B"	4	: A=A+1
	RTN				;401B: 37	"7"	4	: RETURN
LBL401C:				;401C: 
	RTN				;401C: 37	"7"	4	: RETURN
PRINT:					;401D: 			:  print the zero-ended string at DP
	LDD				;401D: 57	"W"	3	: A=(DP)
	CPIA	$00			;401E: 6700	"g "	4	: Z,C=A-00h
	JRZP	LBL4027			;4020: 3806	"8 "	7	: IF Z=1 JUMP $4027
	CAL	PUTCHAR			;4022: FD12	"  "	7	: CALL $1D12
	IX				;4024: 04	" "	6	: X=X+1, DP=X
	JRM	PRINT			;4025: 2D09	"- "	7	: JUMP $401D
LBL4027:				;4027: 
	RTN				;4027: 37	"7"	4	: RETURN
DRAW:					;4028: 			:  point DP at the logo
	LIDP	LOGO			;4028: 104033	" @3"	8	: DP=4033h
	RTN				;402B: 37	"7"	4	: RETURN
MSG:					;402C: 			:  greeting, zero-ended
	DB	"HELLO!"		;402C: 48454C4C	"HELL"		
					;4030: 4F21    	"O!"	
	DB	$00			;4032: 00	" "		
LOGO:					;4033: 
	DB	&B00000000		;4033: 00	" "		
	DB	&B00000000		;4034: 00	" "		
	DB	&B00111100		;4035: 3C	"<"		
	DB	&B01000010		;4036: 42	"B"		
	DB	&B10000001		;4037: 81	" "		
	DB	&B10100101		;4038: A5	"¥"		
	DB	&B10000001		;4039: 81	" "		
	DB	&B10000001		;403A: 81	" "		
	DB	&B10100101		;403B: A5	"¥"		
	DB	&B10011001		;403C: 99	" "		
	DB	&B10000001		;403D: 81	" "		
	DB	&B01000010		;403E: 42	"B"		
	DB	&B00111100		;403F: 3C	"<"		
	DB	&B00000000		;4040: 00	" "		
	DB	&B00000000		;4041: 00	" "		
	DB	&B00000000		;4042: 00	" "		
