#pragma once
// The station's tunable values: one Settings record per name, kept in an ordered list whose keys
// ignore letter case. The list is filled from "settings.txt" in the station folder, lines of
// three fields separated by ";":
//
//     COM_PORT;2;serial port of the instrument
//
// name (kept exactly, blanks included), value (kept as text), description. Any other line is
// skipped, so comments are written without semicolons.

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "platform/variant.h"

class Settings {
  public:
    QString Setting;          // the name, e.g. "COM_PORT"
    platform::Variant Value;  // text as read; readers convert it (to_int16)
    QString Description;
    QString Type_;  // "NORMAL" for every entry read from the file
    platform::Variant FormObj;
};

class SettingsList {
  public:
    int Count() const { return static_cast<int>(entries_.size()); }
    bool Contains(const QString& key) const { return find(key) >= 0; }
    // 1-based; raises platform::RuntimeError (subscript) outside 1..Count.
    Settings& Item(int k);
    // By key, letter case ignored; raises platform::RuntimeError (subscript) when missing.
    Settings& Item(const QString& key);
    Settings& operator()(const QString& key) { return Item(key); }
    // Raises platform::RuntimeError when the key is already present.
    void Add(const QString& key, std::shared_ptr<Settings> item);
    void Remove(int k);  // 1-based
    void Clear();

  private:
    int find(const QString& key) const;
    struct Entry {
        QString key;
        std::shared_ptr<Settings> item;
    };
    std::vector<Entry> entries_;
};

// Empties the list and fills it from the lines of a settings file: nothing at all when the first
// line is empty; lines without ";" or without exactly three fields skipped; a name met again
// overwrites the entry it already has, which keeps its place.
void fill_settings(SettingsList& list, const QStringList& lines);
