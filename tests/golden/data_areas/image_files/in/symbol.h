/* Declares a named SAB area and an unnamed two-address one. */
SPRITE_FRAME1  SAB  $6004,$600B,4   ; 4 x 16 icon
               SAB  $600C,$600D
