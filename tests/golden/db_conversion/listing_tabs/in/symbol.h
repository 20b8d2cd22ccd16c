/* Defines a single EQU name, the file's only entry, for the conversion. */
MID     EQU  $4002      ; would split the first line if it were read
