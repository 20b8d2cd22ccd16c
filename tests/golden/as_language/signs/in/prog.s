	ORG	0
	DB	-1,+2,-(3),-128,--1,-HI
	DW	-2,-32768,-HI
	LIA	(-1).L
	LIB	-(-5)
HI	EQU	1
