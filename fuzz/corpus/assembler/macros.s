	MACRO	FILL	val,count
	LIA	val
	LII	count
.loop:	DECI
	JRNZM	.loop
	ENDM
	ORG	$4000
MAIN:	FILL	1,3
.loop:	FILL	2,$10
	JRNZM	.loop
	REPT	3
	DB	$-MAIN
	ENDR
	REPT	2
	REPT	2
	DB	$AA
	ENDR
	FILL	3,4
	ENDR
	RTN
