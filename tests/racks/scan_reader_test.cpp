// The barcode scanner's keys told from a person's: runs of digits ending in Enter at scanner pace
// are scans; slower, shorter, longer or mixed runs are not.
#include "racks/scan_reader.h"

#include <gtest/gtest.h>

using rackscan::ScanReader;

namespace {

// One key of a sequence: a digit, 'E' for Enter or 'a' for any other key, pressed gap_ms after
// the key before it.
struct Press {
    char key;
    qint64 gap_ms;
};

// Feeds the keys and returns every scan they completed, joined by "|".
QString feed(ScanReader& reader, const std::vector<Press>& keys) {
    QDateTime t(QDate(2026, 12, 13), QTime(8, 0, 0));
    QStringList scans;
    for (const Press& p : keys) {
        t = t.addMSecs(p.gap_ms);
        ScanReader::Key kind = ScanReader::Key::Other;
        if (p.key == 'E') kind = ScanReader::Key::Enter;
        if (p.key >= '0' && p.key <= '9') kind = ScanReader::Key::Digit;
        const QString s = reader.key(kind, QChar(p.key), t);
        if (!s.isEmpty()) scans << s;
    }
    return scans.join("|");
}

// Typed keys at one pace: each key gap_ms after the one before.
std::vector<Press> typed(const std::string& keys, qint64 gap_ms, qint64 first_gap_ms = 10000) {
    std::vector<Press> out;
    for (char c : keys) {
        out.push_back({c, out.empty() ? first_gap_ms : gap_ms});
    }
    return out;
}

std::vector<Press> operator+(std::vector<Press> a, const std::vector<Press>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(ScanReader, TellsScansFromOtherKeys) {
    const struct {
        const char* what;
        std::vector<Press> keys;
        QString scans;
    } cases[] = {
        {"eight digits and Enter, 5 ms apart", typed("07310023E", 5), "07310023"},
        {"at the slowest scanner pace", typed("07310023E", ScanReader::kMaxGapMs), "07310023"},
        {"all keys at the same instant", typed("1234E", 0), "1234"},
        {"the shortest label", typed("1234E", 3), "1234"},
        {"the longest label", typed("123456789012E", 3), "123456789012"},
        {"a person typing", typed("07310023E", 150), ""},
        {"a fast person", typed("07310023E", 70), ""},
        {"just over the scanner pace", typed("07310023E", ScanReader::kMaxGapMs + 1), ""},
        {"too short for a label", typed("123E", 3), ""},
        {"too long for a label", typed("1234567890123E", 3), ""},
        {"a pause before Enter", typed("07310023", 5) + typed("E", 0, 300), ""},
        {"a stall inside the run: its tail is no label", typed("0731", 5) + typed("0023E", 5, 200),
         ""},
        {"a quiet moment before the run",
         typed("0731", 5) + typed("0023E", 5, ScanReader::kQuietMs), "0023"},
        {"a person's digit just before a scan", typed("5", 0) + typed("07310023E", 5, 250), ""},
        {"a letter inside the run", typed("0731a0023E", 5), ""},
        {"Enter alone", typed("E", 5), ""},
        {"a person's digits, then a scan", typed("55", 200) + typed("07310023E", 5, 400),
         "07310023"},
        {"two scans one after the other", typed("07310023E", 5) + typed("07310005E", 5, 500),
         "07310023|07310005"},
        {"two scans with no pause between them", typed("07310023E", 5) + typed("07310005E", 5, 5),
         "07310023|07310005"},
        {"a too long run is spoiled until a pause",
         typed("1234567890123", 3) + typed("4567E", 3, 3), ""},
        {"the clock stepping back", typed("1234", 5) + typed("5E", -1000, -1000), ""},
    };
    for (const auto& c : cases) {
        ScanReader reader;
        EXPECT_EQ(feed(reader, c.keys), c.scans) << c.what;
    }
}

TEST(ScanReader, SaysWhyANumberWasNoScan) {
    const struct {
        std::vector<Press> keys;
        QString refusal;
    } cases[] = {
        {typed("07310023E", 95), "8 digits and Enter with up to 95 ms between keys"},
        {typed("0731", 5) + typed("0023", 5, 120) + typed("E", 200, 200),
         "8 digits and Enter with up to 200 ms between keys"},
        {typed("07310023E", 5), ""},  // a scan
        {typed("12E", 95), ""},       // too few keys to be meant as a label
    };
    for (const auto& c : cases) {
        ScanReader reader;
        feed(reader, c.keys);
        EXPECT_EQ(reader.last_refusal(), c.refusal);
    }
}

TEST(ScanReader, ResetForgetsTheRunInProgress) {
    ScanReader reader;
    EXPECT_EQ(feed(reader, typed("0731", 5)), "");
    EXPECT_EQ(reader.pending(), "0731");
    reader.reset();
    EXPECT_EQ(reader.pending(), "");
    // Digits right after the reset start a new run: the old ones are not part of it.
    EXPECT_EQ(feed(reader, typed("0023E", 5, 5)), "0023");
}

}  // namespace
