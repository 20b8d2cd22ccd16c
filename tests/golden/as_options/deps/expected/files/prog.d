prog_as.bin: prog.s \
 base.bin \
 inc/defs.s \
 tune\ $$1\ \#2.bin
