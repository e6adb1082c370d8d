// The crate's build compiles the core as two units side by side, this one and
// b.cpp, split so that both take about as long; CMake builds the core from
// them too. Every .cpp file of the core is in exactly one of them.
#include "support/arena.cpp"
#include "support/messages.cpp"
#include "support/text.cpp"
#include "tokens/encode.cpp"
#include "tokens/tokens.cpp"
#include "reading/cursor.cpp"
#include "reading/grammar.cpp"
#include "reading/u128.cpp"
