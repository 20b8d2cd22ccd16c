; tutorial.s: a small program for sc61860as
SCREEN	EQU	$7000		; a buffer the program clears

; FILL count,value: count bytes from DP on get value
	MACRO	FILL	count,value
	LII	count-1
	LIA	value
	FILD
	ENDM

	ORG	$4000
MAIN:	LIDP	SCREEN
	FILL	24,0		; clear the buffer
	LIDP	STEPS		; A = the first step
	LDD
	CALL	WAIT
	RTN

; WAIT: counts A down to zero
WAIT:
.loop:	DECA
	JRNZM	.loop
	RTN

STEPS:	DB	1,2,4,8		; a table
VECTORS:	DW	MAIN,WAIT	; a table of addresses
GREETING:	DB	"HELLO",0	; a string
