	INCLUDE	(names.h)
	ORG	$4000
	LIDP	X
	LIDP	"A "
	LIA	SPC
	DB	SPC,"A B"
	RTN

after the end mark: not read
