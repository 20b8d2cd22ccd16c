/* Defines X, then includes symbol.h, the fuzzed file itself. */
X EQU 1
INCLUDE(symbol.h)
