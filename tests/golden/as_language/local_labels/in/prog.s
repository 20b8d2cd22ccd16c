	ORG	$4000
FIRST:	LII	3
.loop:	DECI
	JRNZM	.loop
	JRZP	.done
	LIB	1
.done:	RTN
SECOND:	LIA	4
.loop	DECA
	JRNZM	.loop
	DW	.loop,.done2
.done2	RTN
