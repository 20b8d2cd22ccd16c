/* Names two addresses and declares one area each of SA, SAW, SAS and SAB. */
; Names and data areas of the test image
OUT     EQU  $1234          ; output routine
XREG    EQU  $10            ; X register low
TBL     SA   $5010,$5017,4  ; two records
WTAB:   SAW  $5018,$501B
MSG     SAS  $501C,$5024
PIC     SAB  $5025,$5026
