; code that assembles, with warnings of what is likely wrong
	ORG	$4000
	CASE1	2,OTHER		; two cases, but three DL lines follow
	CASE2
	DL	1,ONE
	DL	2,ONE
	DL	3,ONE
	DW	OTHER
	CASE1	1,OTHER		; this one matches
	CASE2
	DL	1,ONE
	DW	OTHER
ONE:	RTN
OTHER:	DL	4,ONE		; a DL outside a table is three bytes of data
	RTN
