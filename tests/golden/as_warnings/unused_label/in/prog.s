; -Wunused-label: labels that no operand names
	ORG	$4000
MAIN:	LIA	3
.loop:	DECA
	JRNZM	.loop
.done:	RTN
SPARE:	RTN
	START	MAIN
