; SC61860 DISASSEMBLER Rev 0.15a - SYMBOL FILE OF [prog.bin]
; Labels in the order of the map list, then data areas. Rename a label or change an
; area here, then use the file as symbol.h or INCLUDE it there.

XREG EQU $0008 ; register X
PRINT EQU $400D ; show A
START EQU $4000
DAT4011 EQU $4011
SKIP EQU $400B

SA $400C,$400C
SA $4010,$4010
SAS $4011,$4014
SA $4015,$4015
