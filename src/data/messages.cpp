#include "data/messages.h"

#include <cstdio>

#include "platform/app_log.h"

namespace {
std::function<void(const QString&)>& presenter_fn() {
    static std::function<void(const QString&)> f;
    return f;
}
}  // namespace

void Show_Alert(const platform::Variant& message) {
    if (message.is_null() || message.is_empty()) return;
    const QString text = message.to_text();
    if (platform::trim_blanks(text).isEmpty()) return;
    platform::app_log::write(QStringLiteral("ALERT"), text);
    if (presenter_fn()) {
        presenter_fn()(text);
        return;
    }
    // No screen to show it on (a tool or a test without the shell): the message is not lost.
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

void set_alert_presenter(std::function<void(const QString& message)> presenter) {
    presenter_fn() = std::move(presenter);
}
