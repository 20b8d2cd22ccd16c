
;SC61860 DISASSEMBLER Rev 0.15a - DISASSEMBLY LIST OF [prog.bin]


ORG	$4000
;
	LIA	$10			;4000: 0210	"  "	4	
VALUE:					;4002: 
	DW	$1234			;4002: 1234	" 4"		
	INCA				;4004: 42	"B"	4	
	RTN				;4005: 37	"7"	4	
