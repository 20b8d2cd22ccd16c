/* Reaches a.h twice, via b.h and a lowercase include, then names an SA area at BINC. */
INCLUDE(b.h)
include (a.h)
Q: SA BINC
