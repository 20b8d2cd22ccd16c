	ORG	$4000
	IF	1+NEVER		; never defined
	LIA	1
	ENDIF
	IF	END-$4000<3	; END reaches $4003 only when this section is not read
	LIDP	0
	ENDIF
END:	RTN
