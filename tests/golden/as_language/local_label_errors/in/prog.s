.early:	DB	1
	ORG	0
ONE:	JRNZP	.later
TWO:
.later:	RTN
.abcdefghijklm:	RTN
.abcdefghijkl:	RTN
X	EQU	.later
	DW	.abcdefghijklm
.later:	RTN
