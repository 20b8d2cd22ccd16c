	ORG	$100
	INCBIN	"data.bin"
	INCBIN	"data.bin",6
	INCBIN	"data.bin", 2, 3
	INCBIN	"data.bin",8,0
