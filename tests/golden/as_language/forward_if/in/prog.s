; IF may name names defined further down.
	ORG	$4000
	IF	WIDE		; an EQU at the end
	LIA	1
	ELSE
	LIA	2
	ENDIF
	IF	MODEL=1350
FAST:	LII	3		; this section moves every label after it
	ENDIF
LOOP:	DECI
	JRNZM	LOOP
	IF	END-$4000>8	; END moves past $4008 only when this section is read
	LIDP	END
	ENDIF
	IF	.tail-LOOP<2	; a local label further down
	RTN
	ENDIF
	JP	LOOP
.tail:	RTN
END:
WIDE	EQU	1
MODEL	EQU	1350
