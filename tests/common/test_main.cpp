// Test entry point: a QApplication on the offscreen platform (unless a display was asked for),
// then GoogleTest.
#include <gtest/gtest.h>

#include <QApplication>

namespace {
// The offscreen platform warns about window operations it cannot do (raise, masks); those say
// nothing about the screens, so they are kept out of the test output.
QtMessageHandler previous_handler = nullptr;
void quiet_offscreen_warnings(QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
    if (msg.startsWith("This plugin does not support")) return;
    if (previous_handler) previous_handler(type, ctx, msg);
}
}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    previous_handler = qInstallMessageHandler(quiet_offscreen_warnings);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
