; ORG regions replace the base's bytes where they meet it and grow the image beyond it
	BASE	"four.bin",$10
	ORG	$E
	DB	1,2,3
	ORG	$13
	DB	4,5
