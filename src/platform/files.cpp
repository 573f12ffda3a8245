/*
 * Wraps Qt file access for existence checks, folder creation, line-wise 8-bit logs and reading
 * lines back. append_line writes each line Latin-1 encoded with CR LF, and read_lines decodes
 * bytes one per character through split_8bit_lines, which accepts both line endings.
 */
#include "platform/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/errors.h"

namespace platform {

bool file_exists(const QString& path) {
    return QFileInfo(path).isFile();
}
bool folder_exists(const QString& path) {
    return QFileInfo(path).isDir();
}
bool create_folder(const QString& path) {
    return QDir().mkpath(path);
}

void append_line(const QString& path, const QString& line) {
    QFile f(path);
    // Opened per call in append mode, which also creates the file; nothing stays open between
    // lines.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) {
        throw RuntimeError(err::PathNotFound, "Cannot write " + path + ": " + f.errorString());
    }
    const QByteArray bytes = line.toLatin1() + "\r\n";
    // A short write is treated as a failure, the same as a failed open.
    if (f.write(bytes) != bytes.size()) {
        throw RuntimeError(err::PathNotFound, "Cannot write " + path + ": " + f.errorString());
    }
    f.close();
}

QStringList read_lines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        throw RuntimeError(err::FileNotFound, "Cannot read " + path + ": " + f.errorString());
    }
    return split_8bit_lines(f.readAll());
}

QStringList split_8bit_lines(const QByteArray& bytes) {
    static const QByteArray kUtf8Bom("\xEF\xBB\xBF");
    // The mark is dropped only at the very start of the bytes; anywhere else its three bytes stay
    // as three Latin-1 characters.
    const QString text = QString::fromLatin1(bytes.startsWith(kUtf8Bom) ? bytes.mid(3) : bytes);
    QStringList lines = text.split('\n');
    // For example, "a\r\nb\n" gives "a" and "b"; empty input gives no lines at all, not one empty
    // line.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();  // final line break
    for (QString& l : lines) {
        if (l.endsWith('\r')) l.chop(1);
    }
    return lines;
}

QString with_separator(const QString& folder) {
    const QString sep = QDir::separator();
    // Either '/' or the native separator counts as already present, so no second one is added.
    return folder.endsWith('/') || folder.endsWith(sep) ? folder : folder + sep;
}

QString working_dir() {
    return with_separator(QDir::currentPath());
}

}  // namespace platform
