/* Symbol definitions: one entry point and four data areas, each drawn as a different kind (picture
   bytes, words, text, one band). */
; Areas over the data of the music player (loaded and started at $60E8), one of each kind, so
; that its page shows pictures, word tables, text and the ranges "/f" finds unreached.
PLAY    EQU $6129               ; entry of the player loop
DRUMS:  SAB $6800,$683F,16      ; drawn as a picture, 16 columns a band
TABLE:  SAW $6840,$685F         ; as words
NOTES:  SAS $6860,$687F         ; as text
LINE:   SAB $6880,$68BF         ; one band of 64 columns
