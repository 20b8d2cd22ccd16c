	ORG	$100
	INCBIN	"gone.bin"
	INCBIN	"data.bin",9
	INCBIN	"data.bin",2,7
	INCBIN	"data.bin",1,2,3
	INCBIN	"data.bin
