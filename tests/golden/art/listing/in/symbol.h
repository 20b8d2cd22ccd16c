/* Names a register and two routines, then labels SAW, SAS and SAB areas. */
XREG    EQU $08         ; register X
PUTCHAR EQU $1D12       ; print A, see 4010h
PRINT   EQU $4010       ; show A
TABLE:  SAW $4014,$4017
MSG:    SAS $4018,$401D ; greeting at $4018
ICON:   SAB $401E,$4025,4
