X	EQU	"A "
SPC	EQU	" "
not read either
