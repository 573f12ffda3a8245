#pragma once
// Small shared routines: SQL literals, month names, colours, the reset of the selection globals.

#include <QString>

#include "platform/variant.h"

// An SQL literal for a value: default unchanged when the value is null or blank, else the trimmed
// value between single quotes (quotes inside doubled) followed by one blank.
QString SQL_Quote(const platform::Variant& value, const QString& dflt);

// The one helper for every text pasted into SQL between quotes: doubles single quotes, nothing
// else, so ordinary values give exactly the text they always did.
QString sql_text(const QString& value);
// For values pasted unquoted: the number's own text, or "null"; anything else raises
// platform::RuntimeError (type mismatch) instead of reaching the SQL text.
QString sql_number(const platform::Variant& value);

// "JAN".."DEC"; a value that is not a date is replaced by now() first.
QString Month_Name(platform::Variant& value);

void Reset_Globals();
void Init_Colors();
