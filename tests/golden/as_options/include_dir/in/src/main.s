	INCLUDE	(defs.s)
	ORG	ADDR
	INCBIN	"blob.bin",1,2
	RTN
