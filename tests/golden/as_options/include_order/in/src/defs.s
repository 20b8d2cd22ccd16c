FROM	EQU	1	; the including file's own folder comes first
	INCLUDE	(more.s)
