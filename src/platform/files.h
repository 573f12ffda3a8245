#pragma once
// File-system helpers for the station's logs and settings. Text is 8-bit (Latin-1), as the
// workstation's default character set; log files are opened, written and closed per line.

#include <QString>
#include <QStringList>

namespace platform {

bool file_exists(const QString& path);
bool folder_exists(const QString& path);
bool create_folder(const QString& path);  // also creates missing parents
// Appends one line (with CR LF) and closes the file; creates the file. Raises RuntimeError when
// the file cannot be written.
void append_line(const QString& path, const QString& line);
// Reads all lines (CR LF or LF), in 8-bit text. Raises RuntimeError when the file cannot be read.
QStringList read_lines(const QString& path);
// The lines of a file's bytes as read_lines gives them: a UTF-8 byte-order mark at the very start
// (which editors put there and which would otherwise stick to the first line) is dropped, every
// other byte is one 8-bit character; lines end in CR LF or LF, and a final line break ends the
// last line rather than starting an empty one.
QStringList split_8bit_lines(const QByteArray& bytes);
// The folder name with one trailing separator.
QString with_separator(const QString& folder);
// The program's working directory with a trailing separator.
QString working_dir();

}  // namespace platform
