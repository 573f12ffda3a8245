#pragma once
// The station is laid out for a 1280 x 1024 screen at 96 DPI. On a larger screen the whole
// station is drawn at one larger scale, so that it keeps the proportions of that layout, fills the
// screen's height and stays readable from a step away. The scale is the toolkit's own
// (QT_SCALE_FACTOR), so pictures, fonts and positions all follow it and the layout arithmetic in
// twips stays exactly as it is on the designed screen. The toolkit draws widgets wrongly below
// scale 1 (parts of controls are left unpainted), so a smaller screen is not scaled this way.

#include <QSize>

namespace shell {

inline constexpr QSize kDesignScreen{1280, 1024};

// The factor that fits the designed screen into a screen of this size (logical pixels): 1 for
// the designed size, the smaller of the two ratios otherwise; 1 for an empty size.
double screen_scale_factor(QSize screen);

// Before the application object exists: asks the window system for the primary screen's size
// (with a short-lived application object of its own, on a copy of the arguments) and, when the
// fit factor is above 1, sets that scale for the application created next. A scale the user has
// set already is multiplied, not replaced. Returns the factor applied (1 when nothing changed).
double apply_screen_scale(int argc, char** argv);

}  // namespace shell
