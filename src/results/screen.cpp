#include "results/screen.h"

// A new record offers the default test package with every rating unset; the baseline copies
// start equal to the (empty) ratings, so the record reads as unchanged.
Screen::Screen() : Insert_Code(QStringLiteral("Default test package")) {}
