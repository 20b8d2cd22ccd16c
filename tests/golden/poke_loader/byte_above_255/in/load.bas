10 REM two statements a line
20 POKE &H4000,&H12,255:POKE 16386,256
