	INCLUDE	(gone.s)
	ORG	0
	NOP
