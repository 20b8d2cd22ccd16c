
;SC61860 DISASSEMBLER Rev 0.15a - DISASSEMBLY LIST OF [prog.bin]

; referenced by: 4000 reg
XREG	EQU	$0008	; register X

ORG	$4000
;
START	START
;
; not referenced
START:	
	LIP	XREG			;  register X
	LIDP	DAT4011
	CALL	PRINT			;  show A
	JRZP	LBL400B
	INCA	
; referenced by: 4008 jump
LBL400B:
	RTN	
	DB	$FF
; referenced by: 4005 call
PRINT:					;  show A
	LIA	$05
	RTN	
	DB	$00
; referenced by: 4002 data
DAT4011:
	DB	"TEXT"
	DB	$00
