/* Names a ROM routine and two program routines, then declares the greeting text and logo areas. */
; Names for the demo program (loaded at $4000, started at $4000).
PUTCHAR EQU $1D12       ; ROM: print the character in A
PRINT:  EQU $401D       ; print the zero-ended string at DP
DRAW    EQU $4028       ; point DP at the logo
MSG:    SAS $402C,$4032 ; greeting, zero-ended
LOGO    SAB $4033,$4042,16
