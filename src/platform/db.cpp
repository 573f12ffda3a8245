/*
 * Builds the database client's shared pieces: result sets that read rows by column name, the
 * choice of engine for a connection string, and the parsing, quoting and masking of connection
 * strings. A ResultSet only wraps a DbRows source and checks that it is open and not at its end
 * before each read, so every engine gets the same errors. make_connection first asks a factory set
 * through set_connection_factory, then looks for the LABDB key. parse_connection_string is used
 * both to pick the engine and to find the password that mask_connection_secrets hides.
 */
#include "platform/db.h"

#include "platform/embedded_connection.h"
#include "platform/errors.h"
#include "platform/odbc_connection.h"
#include "platform/variant.h"

namespace platform {

namespace {

// Returns the index of the first column whose name matches case-insensitively, or -1 when none
// does; with duplicate names the earliest wins.
int find_column(const QStringList& columns, const QString& name) {
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

// A function-local static, so the factory exists before any caller uses it; an empty function
// means no test factory is set.
std::function<std::shared_ptr<DbConnection>(const QString&)>& factory_fn() {
    static std::function<std::shared_ptr<DbConnection>(const QString&)> f;
    return f;
}

}  // namespace

// ---- ResultSet ---------------------------------------------------------------------------

void ResultSet::require_open() const {
    // A default-constructed or closed result set has no rows, and every read on it ends here with
    // err::Database.
    if (!rows_) {
        throw RuntimeError(err::Database, "Operation is not allowed when the object is closed.");
    }
}

bool ResultSet::has_column(const QString& name) const {
    return rows_ && find_column(rows_->columns(), name) >= 0;
}

bool ResultSet::eof() const {
    require_open();
    return rows_->at_end();
}

// The column name is checked before the end of data, so a wrong name is reported as ItemNotFound
// even on an empty result set.
Variant ResultSet::field(const QString& name) const {
    require_open();
    const int column = find_column(rows_->columns(), name);
    if (column < 0) {
        throw RuntimeError(err::ItemNotFound,
                           "Item cannot be found in the collection corresponding to the requested "
                           "name or ordinal: " +
                               name);
    }
    if (rows_->at_end()) {
        throw RuntimeError(err::NoCurrentRow,
                           "Either BOF or EOF is True, or the current record has been deleted.");
    }
    return rows_->value(column);
}

void ResultSet::move_next() {
    require_open();
    // Moving past the last row is an error rather than a no-op, the same rule field() keeps.
    if (rows_->at_end()) {
        throw RuntimeError(err::NoCurrentRow,
                           "Either BOF or EOF is True, or the current record has been deleted.");
    }
    rows_->next();
}

// ---- Engines -----------------------------------------------------------------------------

std::shared_ptr<DbConnection> make_connection(const QString& connection_string) {
    // A set factory takes precedence over both engines. Keys come back upper-cased, so "labdb=..."
    // also selects the embedded engine, and the key counts even with an empty value; open() then
    // rejects the empty path.
    if (factory_fn()) return factory_fn()(connection_string);
    if (parse_connection_string(connection_string).contains("LABDB")) {
        return std::make_shared<EmbeddedConnection>();
    }
    return std::make_shared<OdbcConnection>();
}

void set_connection_factory(std::function<std::shared_ptr<DbConnection>(const QString&)> factory) {
    factory_fn() = std::move(factory);
}

// ---- Connection strings ------------------------------------------------------------------

QMap<QString, QString> parse_connection_string(const QString& connection_string) {
    // Scans one KEY=value pair per pass. For example, "dsn=x; PWD={a;b}}c}" gives DSN="x" and
    // PWD="a;b}c". Text after the last pair that has no '=' is dropped.
    QMap<QString, QString> out;
    const QString& s = connection_string;
    int i = 0;
    while (i < s.size()) {
        const int eq = s.indexOf('=', i);
        if (eq < 0) break;
        const QString key = s.mid(i, eq - i).trimmed().toUpper();
        int j = eq + 1;
        QString value;
        // Blanks before an opening brace are not part of the value.
        int k = j;
        while (k < s.size() && s[k] == ' ') ++k;
        // An unclosed brace takes the rest of the string as the value.
        if (k < s.size() && s[k] == '{') {
            j = k + 1;
            while (j < s.size()) {
                if (s[j] == '}') {
                    if (j + 1 < s.size() && s[j + 1] == '}') {
                        value += '}';
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                value += s[j++];
            }
            const int semi = s.indexOf(';', j);
            // Anything between the closing brace and the next ';' is discarded.
            i = semi < 0 ? s.size() : semi + 1;
        } else {
            const int semi = s.indexOf(';', j);
            // A plain value keeps its blanks: "UID= bob" yields " bob".
            value = semi < 0 ? s.mid(j) : s.mid(j, semi - j);
            i = semi < 0 ? s.size() : semi + 1;
        }
        // A pair with an empty key is skipped; insert replaces an earlier value, so the last
        // occurrence wins.
        if (!key.isEmpty()) out.insert(key, value);
    }
    return out;
}

QString connection_string_value(const QString& value) {
    // For example, "abc" is returned unchanged, "a;b" becomes "{a;b}", and "x}y" becomes "{x}}y}",
    // which parse_connection_string reads back as "x}y".
    const bool plain = !value.contains(';') && !value.contains('{') && !value.contains('}') &&
                       !value.startsWith(' ') && !value.endsWith(' ');
    if (plain) return value;
    QString escaped = value;
    escaped.replace("}", "}}");
    return "{" + escaped + "}";
}

QString mask_connection_secrets(const QString& text, const QString& connection_string) {
    QString out = text;
    // The whole connection string is replaced first, so a message that quotes it in full loses
    // every key, not only the password.
    if (!connection_string.isEmpty()) out.replace(connection_string, "***");
    const QMap<QString, QString> parts = parse_connection_string(connection_string);
    for (const char* key : {"PWD", "PASSWORD"}) {
        const QString secret = parts.value(key);
        if (secret.isEmpty()) continue;
        // Only where it stands as a word of its own: a short password must not mangle the
        // words of the message that merely contain its letters.
        const auto is_word = [](QChar c) { return c.isLetterOrNumber() || c == '_'; };
        // The search resumes after each "***" so the replacement itself is never matched again.
        // With secret "ab" in "table ab.", the "ab" inside "table" follows the letter 't' and is
        // kept, while the standalone "ab" is masked. A secret that starts or ends with a non-word
        // character needs no boundary on that side.
        for (qsizetype at = out.indexOf(secret); at >= 0; at = out.indexOf(secret, at)) {
            const qsizetype end = at + secret.size();
            const bool starts = at == 0 || !is_word(out[at - 1]) || !is_word(secret.front());
            const bool ends = end == out.size() || !is_word(out[end]) || !is_word(secret.back());
            if (starts && ends) {
                out.replace(at, secret.size(), "***");
                at += 3;
            } else {
                at += 1;
            }
        }
    }
    return out;
}

}  // namespace platform
