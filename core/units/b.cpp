// The second unit of the core (see a.cpp).
#include "reading/record.cpp"
#include "generation/attrs.cpp"
#include "generation/ident_tuples.cpp"
#include "drivers.cpp"
#include "entry.cpp"
