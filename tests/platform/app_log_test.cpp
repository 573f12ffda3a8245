// The application log: one line per event, rotated by size, never a secret.
#include "platform/app_log.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/seams.h"

namespace {

// Reads the whole file as UTF-8 and splits it at newlines, dropping empty pieces so the trailing
// newline adds no blank entry. A missing or unreadable file gives an empty list.
QStringList lines_of(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Each test gets its own temporary folder and a manual clock fixed at 2026-12-13 08:01:02.345. The
// clock is installed before the test body runs, so every timestamp expected below is that exact
// instant.
struct AppLog : ::testing::Test {
    QTemporaryDir dir;
    platform::ManualClock clock{QDateTime(QDate(2026, 12, 13), QTime(8, 1, 2, 345))};
    void SetUp() override { clock.install(); }
    // Closes the log and clears the sink after every test, so no open file or capturing callback
    // carries over into the next test.
    void TearDown() override {
        platform::app_log::close();
        platform::app_log::set_sink({});
    }
};

}  // namespace

TEST_F(AppLog, WritesOneTimedLinePerEventAndKeepsMultiLineTextsOnOneLine) {
    platform::app_log::open(dir.path());
    EXPECT_EQ(platform::app_log::path(), QDir(dir.path()).filePath("station.log"));
    platform::app_log::write("START", "station started");
    // The embedded newline must come out as " | ", keeping one event on one line of the file.
    platform::app_log::write("ALERT", "first line\nsecond line");
    EXPECT_EQ(lines_of(platform::app_log::path()),
              QStringList({"2026-12-13 08:01:02.345 [START] station started",
                           "2026-12-13 08:01:02.345 [ALERT] first line | second line"}));
}

TEST_F(AppLog, MasksPasswordsOfConnectionStringsWhateverTheirSpelling) {
    QStringList seen;
    platform::app_log::set_sink([&](const QString& line) { seen << line; });
    // Three spellings of the password key: upper case, lower case with spaces and a braced value
    // holding a semicolon, and the long form. None of the values may survive, and each line must
    // carry "=***".
    platform::app_log::write("DB", "DSN=LAB;UID=station;PWD=rb5172kx;QuotedID=No");
    platform::app_log::write("DB", "dsn=LAB;pwd = {a;b}c;x=1");
    platform::app_log::write("DB", "Password=secret");
    ASSERT_EQ(seen.size(), 3);
    for (const QString& line : seen) {
        EXPECT_FALSE(line.contains("rb5172kx") || line.contains("a;b") || line.contains("secret"))
            << line.toStdString();
        EXPECT_TRUE(line.contains("=***")) << line.toStdString();
    }
}

TEST_F(AppLog, RotatesBySizeAndKeepsTheGivenNumberOfOldFiles) {
    // Each line is roughly 80 bytes against a 100-byte limit, so twelve writes force several
    // rotations. Only .1 and .2 may remain, and the newest event must end the live file.
    platform::app_log::open(dir.path(), /*max_bytes=*/100, /*keep=*/2);
    for (int i = 0; i < 12; ++i)
        platform::app_log::write("SERIAL", QString("event %1 ").arg(i) + QString(40, 'x'));
    const QString log = platform::app_log::path();
    EXPECT_TRUE(QFile::exists(log));
    EXPECT_TRUE(QFile::exists(log + ".1"));
    EXPECT_TRUE(QFile::exists(log + ".2"));
    EXPECT_FALSE(QFile::exists(log + ".3"));
    EXPECT_LE(QFileInfo(log).size(), 200);
    EXPECT_TRUE(lines_of(log).last().contains("event 11"));
}

TEST_F(AppLog, WritesNothingBeforeItIsOpened) {
    // Writing before open() must not create any file in the folder.
    platform::app_log::write("START", "nowhere");
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}
