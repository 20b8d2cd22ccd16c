; each IF, ELSE and ENDIF in error still pairs with the others: no IF is left open
	ORG	0
	ENDIF
	ELSE
	IF	1
	DB	1
	ELSE
	DB	2
	ELSE
	DB	3
	ENDIF
	IF	1,2
	ENDIF
X:	IF	1
	ENDIF
	IF	0
	ELSE	1
	DB	4
	ENDIF
	IF	1 2
	ENDIF
