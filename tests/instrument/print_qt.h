#pragma once
// Readable failure messages for the Qt types the instrument tests compare.
#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"';
    for (QChar c : s) {
        if (c.unicode() < 32) {
            *os << '<' << static_cast<int>(c.unicode()) << '>';
        } else {
            *os << QString(c).toStdString();
        }
    }
    *os << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[';
    for (const QString& s : l) {
        PrintTo(s, os);
        *os << ' ';
    }
    *os << ']';
}
