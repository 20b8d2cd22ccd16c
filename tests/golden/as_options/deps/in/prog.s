	BASE	"base.bin",$4000
	INCLUDE	(defs.s)
	ORG	$4000
	LIA	VALUE
	INCBIN	"tune $1 #2.bin",1,2
	INCBIN	"tune $1 #2.bin"
	INCLUDE	(defs.s)
