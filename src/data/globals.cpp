/*
 * Keeps one function-local Globals, built on first use; tests overwrite it with fresh defaults.
 */
#include "data/globals.h"

Globals& g() {
    static Globals globals;
    return globals;
}

void reset_globals_for_tests() {
    g() = Globals{};
}
