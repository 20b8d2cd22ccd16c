\; forward names, definitions from the command line, a macro from -I lib
	INCLUDE	(more.h)
	ORG	$4000
	IF	WIDE
	LIA	SIZE
	ENDIF
	IFDEF	DEBUG
	DELAY	3
	ENDIF
	IF	END-$4000>4
	LIDP	END
	ENDIF
	INCBIN	"raw2.bin",1,3
END:	RTN
SPARE:	RTN
WIDE	EQU	1
