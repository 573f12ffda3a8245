// Writes the station's pictures into an images folder.
//
//   jxr-pictures [--force] FOLDER
//
// Pictures already in the folder are kept (a laboratory may replace any of them with its own)
// unless --force is given.

#include <QGuiApplication>
#include <cstdio>
#include <cstring>

#include "platform/errors.h"
#include "shell/pictures.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    bool force = false;
    QString folder;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--force") == 0) {
            force = true;
        } else if (folder.isEmpty() && argv[i][0] != '-') {
            folder = QString::fromLocal8Bit(argv[i]);
        } else {
            folder.clear();
            break;
        }
    }
    if (folder.isEmpty()) {
        std::fprintf(stderr, "usage: jxr-pictures [--force] FOLDER\n");
        return 2;
    }
    try {
        const QStringList written = shell::write_pictures(folder, force);
        std::printf("%lld picture(s) written to %s\n", static_cast<long long>(written.size()),
                    folder.toLocal8Bit().constData());
    } catch (const platform::RuntimeError& e) {
        std::fprintf(stderr, "jxr-pictures: %s\n", e.what());
        return 1;
    }
    return 0;
}
