/*
 * Keeps one process-wide State that open and close set and every write reads. Each line is stamped
 * with the current time, scrubbed, handed to the sink if there is one, and then appended to the
 * file when one is open, rotating first once the file has reached max_bytes. The sink and the file
 * are independent of each other, so tests see lines without any file.
 */
#include "platform/app_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "platform/seams.h"

namespace platform::app_log {
namespace {

struct State {
    QString file;
    qint64 max_bytes = default_max_bytes;
    int keep = default_keep;
    std::function<void(const QString&)> sink;
};

State& state() {
    static State s;
    return s;
}

// A last guard against a connection string or a password argument reaching the file.
QString scrub(QString text) {
    static const QRegularExpression pwd_key(
        QStringLiteral(R"((PWD|PASSWORD)\s*=\s*(\{[^}]*\}|[^;]*))"),
        QRegularExpression::CaseInsensitiveOption);
    // "Server=x;PWD=abc;" becomes "Server=x;PWD=***;": \1 keeps the key as written, and a braced
    // value is masked up to its closing brace.
    text.replace(pwd_key, QStringLiteral("\\1=***"));
    text.replace(QLatin1Char('\r'), QString());
    text.replace(QLatin1Char('\n'), QStringLiteral(" | "));
    return text;
}

void rotate(State& s) {
    // With keep 3: .2 goes to .3, .1 goes to .2, then the live file becomes .1. The file that was
    // at .3 is removed, so at most keep old files remain.
    for (int i = s.keep - 1; i >= 1; --i) {
        const QString from = s.file + QLatin1Char('.') + QString::number(i);
        const QString to = s.file + QLatin1Char('.') + QString::number(i + 1);
        QFile::remove(to);
        QFile::rename(from, to);
    }
    const QString first = s.file + QStringLiteral(".1");
    QFile::remove(first);
    // keep 0 keeps no history: the live file is deleted and the next write starts a new one.
    if (s.keep >= 1)
        QFile::rename(s.file, first);
    else
        QFile::remove(s.file);
}

}  // namespace

void open(const QString& folder, qint64 max_bytes, int keep) {
    State& s = state();
    s.file = QDir(folder).filePath(QStringLiteral("station.log"));
    s.max_bytes = max_bytes;
    s.keep = keep;
}

void close() {
    state().file.clear();
}

QString path() {
    return state().file;
}

void write(const QString& category, const QString& text) {
    State& s = state();
    const QString line = now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
                         QStringLiteral(" [") + category + QStringLiteral("] ") + scrub(text);
    // The sink gets the line before the file check, so it works before open() and after close().
    if (s.sink) s.sink(line);
    if (s.file.isEmpty()) return;
    // A missing file reports size 0, so the first write after open does not rotate.
    if (QFileInfo(s.file).size() >= s.max_bytes) rotate(s);
    QFile f(s.file);
    // Opened, written and closed per line: a crash loses nothing already logged.
    if (f.open(QIODevice::Append | QIODevice::Text)) f.write((line + QLatin1Char('\n')).toUtf8());
}

void set_sink(std::function<void(const QString& line)> sink) {
    state().sink = std::move(sink);
}

}  // namespace platform::app_log
