// Fuzz target: the bytes of a settings file through the reader the station uses (8-bit lines,
// byte-order mark, the three-field rule) and every lookup and number conversion a reader does.
#include <QString>

#include "../common/fuzz_input.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "racks/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QStringList lines = platform::split_8bit_lines(bytes);
    for (const QString& l : lines) fuzz::check(!l.contains('\n'), "line break inside a line");

    SettingsList list;
    fill_settings(list, lines);
    fuzz::check(list.Count() <= lines.size(), "more settings than lines");
    for (int k = 1; k <= list.Count(); ++k) {
        Settings& s = list.Item(k);
        fuzz::check(s.Type_ == "NORMAL", "type of a file setting");
        fuzz::check(!s.Setting.contains(';'), "name holds the separator");
        // The entry is found by its own name, in any letter case, and is this entry.
        fuzz::check(&list.Item(s.Setting.toLower()) == &s, "lookup by lower-case name");
        try {
            (void)s.Value.to_int16();
        } catch (const platform::RuntimeError&) {
            // Not a number, or not 16 bits: the reader is told.
        }
    }
    for (const char* name : {"COM_PORT", "MIN_JXR_READING", "STD_LO", "STD_HI"}) {
        if (!list.Contains(name)) continue;
        try {
            (void)list(name).Value.to_int16();
        } catch (const platform::RuntimeError&) {
        }
    }
    return 0;
}
