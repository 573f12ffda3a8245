#pragma once
// Font families the screens ask for that a Linux workstation lacks get a named stand-in from
// Debian's font packages: "Arial" -> Liberation Sans (same metrics), "Arial Narrow" -> Liberation
// Sans Narrow, "Eurostile" -> Jura (a squared technical face).

namespace shell {
// Registers the stand-ins with Qt's font substitution table (once; later calls do nothing).
void register_font_substitutes();
}  // namespace shell
