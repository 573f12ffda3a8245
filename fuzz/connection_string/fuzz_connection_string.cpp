// Fuzz target: the connection-string parser, the value quoting, and the masker that keeps the
// password out of messages. Input: connection string NUL a value NUL message text (UTF-8).
//   - parsing never fails, whatever the text;
//   - any value quoted for "KEY=" reads back exactly, also between other keys;
//   - a message that quotes the connection string, or holds the password as a word of its own,
//     shows neither once masked.
#include <QString>

#include "../common/fuzz_input.h"
#include "platform/db.h"

using namespace platform;

namespace {

QString utf8(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

bool word_char(QChar c) {
    return c.isLetterOrNumber() || c == '_';
}

// The secret occurs in the text with no word character joined to it on either side (the rule
// the masker applies).
bool occurs_as_word(const QString& text, const QString& secret) {
    for (qsizetype at = text.indexOf(secret); at >= 0; at = text.indexOf(secret, at + 1)) {
        const qsizetype end = at + secret.size();
        const bool starts = at == 0 || !word_char(text[at - 1]) || !word_char(secret.front());
        const bool ends = end == text.size() || !word_char(text[end]) || !word_char(secret.back());
        if (starts && ends) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> f = fuzz::fields(data, size, 3);
    const QString conn = utf8(f[0]), value = utf8(f[1]), message = utf8(f[2]);

    const QMap<QString, QString> parts = parse_connection_string(conn);
    for (auto it = parts.begin(); it != parts.end(); ++it) {
        fuzz::check(!it.key().isEmpty(), "empty key");
        fuzz::check(it.key() == it.key().trimmed().toUpper(), "key form");
    }

    const QString built = "DSN=" + connection_string_value(value) +
                          ";PWD=" + connection_string_value(value) + ";QuotedID=No";
    const QMap<QString, QString> back = parse_connection_string(built);
    fuzz::check(back.value("DSN") == value && back.value("PWD") == value,
                "quoted value round trip");
    fuzz::check(back.value("QUOTEDID") == "No" && back.size() == 3, "keys after a quoted value");

    const QString masked = mask_connection_secrets(message + conn + message, conn);
    if (!conn.isEmpty() && !conn.contains('*')) fuzz::check(!masked.contains(conn), "string shown");
    const QString masked_built = mask_connection_secrets(message + " " + value + " ", built);
    if (!value.isEmpty() && !value.contains('*'))
        fuzz::check(!occurs_as_word(masked_built, value), "password shown");
    return 0;
}
