/*
 * Keeps the settings in a vector searched linearly with letter case ignored, with 1-based
 * positions checked before use. fill_settings clears the list, then reuses or adds one entry per
 * name and overwrites its fields, so the lookup right after Add always finds the entry.
 */
#include "racks/settings.h"

#include "platform/errors.h"

using platform::RuntimeError;
namespace err = platform::err;

namespace {
// Error number Add raises for a duplicate key, apart from the subscript error the lookups raise.
constexpr int kKeyExists = 457;  // "this key is already associated with an element"
}

int SettingsList::find(const QString& key) const {
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (QString::compare(entries_[i].key, key, Qt::CaseInsensitive) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

Settings& SettingsList::Item(int k) {
    if (k < 1 || k > Count()) {
        throw RuntimeError(err::SubscriptOutOfRange,
                           "Setting " + QString::number(k) + " is not in the list");
    }
    return *entries_[k - 1].item;
}

Settings& SettingsList::Item(const QString& key) {
    const int i = find(key);
    if (i < 0) {
        throw RuntimeError(err::SubscriptOutOfRange,
                           "The setting \"" + key + "\" is not in settings.txt");
    }
    return *entries_[i].item;
}

void SettingsList::Add(const QString& key, std::shared_ptr<Settings> item) {
    if (find(key) >= 0) {
        throw RuntimeError(kKeyExists, "The setting \"" + key + "\" is already in the list");
    }
    entries_.push_back({key, std::move(item)});
}

void SettingsList::Remove(int k) {
    if (k < 1 || k > Count()) {
        throw RuntimeError(err::SubscriptOutOfRange,
                           "Setting " + QString::number(k) + " is not in the list");
    }
    entries_.erase(entries_.begin() + (k - 1));
}

void SettingsList::Clear() {
    while (Count() > 0) Remove(1);
}

void fill_settings(SettingsList& list, const QStringList& lines) {
    list.Clear();
    // An empty first line empties the settings even when later lines hold valid entries.
    if (lines.isEmpty() || lines.first().isEmpty()) return;
    for (const QString& line : lines) {
        if (!line.contains(';')) continue;
        const QStringList parts = line.split(';');
        // "A;1;x;y" splits into four parts and is skipped, so neither value nor description may
        // hold a semicolon.
        if (parts.size() != 3) continue;
        // The key kept is the first spelling met; a later "com_port" after "COM_PORT" finds that
        // entry and only renames its Setting.
        if (!list.Contains(parts[0])) list.Add(parts[0], std::make_shared<Settings>());
        Settings& s = list.Item(parts[0]);
        s.Setting = parts[0];
        s.Value = parts[1];
        s.Description = parts[2];
        s.Type_ = "NORMAL";
    }
}
