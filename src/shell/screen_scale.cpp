/*
 * Works out how much larger than the 1280 x 1024 design the primary screen is, and passes that
 * factor to the toolkit through QT_SCALE_FACTOR. screen_scale_factor is a pure calculation;
 * apply_screen_scale reads the screen through a short-lived QGuiApplication and must run before
 * the real application object is created.
 */
#include "shell/screen_scale.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <vector>

namespace shell {

double screen_scale_factor(QSize screen) {
    if (screen.width() <= 0 || screen.height() <= 0) return 1.0;
    if (screen == kDesignScreen) return 1.0;
    // The smaller ratio keeps the whole design on screen: 1920 x 1080 gives min(1.5, 1.0546875),
    // so the factor is 1.0546875 and height decides.
    return std::min(static_cast<double>(screen.width()) / kDesignScreen.width(),
                    static_cast<double>(screen.height()) / kDesignScreen.height());
}

double apply_screen_scale(int argc, char** argv) {
    // The probe may take Qt's own arguments (-platform ...) out of its list; the application
    // that follows must still see them.
    std::vector<QByteArray> copies;
    for (int i = 0; i < argc; ++i) copies.emplace_back(argv[i]);
    std::vector<char*> args;
    for (QByteArray& a : copies) args.push_back(a.data());
    args.push_back(nullptr);
    int probe_argc = argc;

    double factor = 1.0;
    {
        QGuiApplication probe(probe_argc, args.data());
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            factor = screen_scale_factor(screen->geometry().size());
    }
    // Written as a negation so a NaN factor is caught too, along with every factor of 1 or below.
    if (!(factor > 1.0)) return 1.0;
    bool ok = false;
    const double user = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
    // A user value of 1.25 with a factor of 1.5 sets 1.875; an unparsable or non-positive value
    // counts as 1.
    const double total = (ok && user > 0 ? user : 1.0) * factor;
    qputenv("QT_SCALE_FACTOR", QByteArray::number(total, 'g', 12));
    return factor;
}

}  // namespace shell
