	BASE	"osaka2-pc1350-play.bin",$60E8	; the player as it is
SONG	EQU	$6A00				; where our song starts
	ORG	$60ED				; the player loads X with its song
	LIA	SONG.L
	ORG	$60F1
	LIA	SONG.H
