MORE	EQU	4	; lib before lib2
