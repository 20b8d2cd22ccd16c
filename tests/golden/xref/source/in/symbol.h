XREG EQU $08 ; register X
PRINT EQU $400D ; show A
