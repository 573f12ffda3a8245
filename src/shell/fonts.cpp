/*
 * Registers Qt font substitutions, so requests for Arial, Arial Narrow and Eurostile fall back to
 * the listed families in order. The static flag makes repeated calls return at once.
 */
#include "shell/fonts.h"

#include <QFont>
#include <QStringList>

namespace shell {

void register_font_substitutes() {
    static bool done = false;
    if (done) return;
    done = true;
    QFont::insertSubstitutions("Arial",
                               QStringList{"Liberation Sans", "Nimbus Sans", "DejaVu Sans"});
    QFont::insertSubstitutions(
        "Arial Narrow",
        QStringList{"Liberation Sans Narrow", "Nimbus Sans Narrow", "DejaVu Sans Condensed"});
    QFont::insertSubstitutions("Eurostile", QStringList{"Jura", "URW Gothic", "DejaVu Sans"});
}

}  // namespace shell
