/*
 * Helpers that turn values into SQL text, name a month and set fields of the shared Globals.
 * SQL_Quote quotes text through sql_text; sql_number returns number text or throws rather than
 * emit anything else.
 */
#include "data/shared.h"

#include "data/globals.h"
#include "platform/errors.h"
#include "platform/seams.h"

using platform::Variant;

// A null or all-blank value gives dflt unchanged; otherwise the trimmed text is quoted with a
// trailing space, e.g. " it's " gives 'it''s' and a space.
QString SQL_Quote(const Variant& value, const QString& dflt) {
    if (value.is_null()) return dflt;
    const QString trimmed = platform::trim_blanks(value.to_text());
    if (trimmed.isEmpty()) return dflt;
    return "'" + sql_text(trimmed) + "' ";
}

QString sql_text(const QString& value) {
    QString out = value;
    out.replace("'", "''");
    return out;
}

QString sql_number(const Variant& value) {
    switch (value.kind()) {
        case Variant::Kind::Null:
        case Variant::Kind::Empty:
            return "null";
        case Variant::Kind::Integer:
        case Variant::Kind::Double:
            return value.to_text();
        case Variant::Kind::Text: {
            const QString t = platform::trim_blanks(value.to_text());
            // The word null in any case passes through as SQL null; other text must pass
            // is_numeric and is returned trimmed.
            if (t.compare("null", Qt::CaseInsensitive) == 0) return "null";
            if (value.is_numeric()) return t;
            break;
        }
        default:
            break;
    }
    throw platform::RuntimeError(platform::err::TypeMismatch,
                                 "Type mismatch: a number was expected in a database command.");
}

QString Month_Name(Variant& value) {
    static const char* const names[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                        "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    // Replaces a non-date in the caller's Variant with the current time, so the name given is the
    // current month.
    if (!value.is_date()) value = Variant(platform::now());
    const int month = value.to_date_time().date().month();
    return QString::fromLatin1(names[month - 1]);
}

// Clears only these four fields; every other global keeps its value.
void Reset_Globals() {
    Globals& s = g();
    s.Curr_TestGroup = QString();
    s.Current_LabId = QString();
    s.Current_Sample = QString();
    s.Run_Type = QString();
}

void Init_Colors() {
    Globals& s = g();
    s.Palette[0] = QColor(74, 80, 85);
    s.Palette[1] = QColor(0, 73, 127);
    s.Palette[2] = QColor(74, 80, 85);
    s.Palette[3] = QColor(23, 49, 74);
    s.Palette[4] = QColor(87, 99, 110);
    s.Palette[5] = QColor(91, 101, 110);
    s.Palette[6] = QColor(44, 61, 77);
    s.clr_Black = QColor(0, 0, 0);
    s.clr_Gold = QColor(233, 176, 25);
    s.clr_White = QColor(255, 255, 255);
}
