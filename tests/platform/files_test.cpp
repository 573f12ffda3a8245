// The file helpers behind the station's logs and settings file.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/errors.h"

using platform::RuntimeError;

namespace {

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions that
// return void, and this one returns the bytes.
QByteArray bytes_of(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// ASSERT is allowed here because the function returns void; if the open fails it returns before
// writing anything.
void write_bytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

TEST(Files, AppendLineCreatesTheFileAndEndsEachLineWithCrLfIn8BitText) {
    QTemporaryDir dir;
    const QString path = dir.filePath("log.csv");
    EXPECT_FALSE(platform::file_exists(path));
    platform::append_line(path, "a,b");
    platform::append_line(path, QString::fromUtf8("5 \xC2\xB5m"));  // micro sign
    EXPECT_TRUE(platform::file_exists(path));
    // Each line ends in CR LF, and the micro sign is stored as a single 8-bit byte, not as two
    // UTF-8 bytes.
    EXPECT_EQ(bytes_of(path), QByteArray("a,b\r\n5 \xB5m\r\n"));
}

TEST(Files, AppendLineIntoAMissingFolderRaises) {
    QTemporaryDir dir;
    const QString path = dir.filePath("missing/log.csv");
    try {
        // Appending into a folder that does not exist raises PathNotFound and does not create the
        // folder.
        platform::append_line(path, "x");
        FAIL() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), platform::err::PathNotFound);
    }
}

TEST(Files, ReadLinesAcceptsCrLfAndLfAndDropsOnlyTheFinalBreak) {
    QTemporaryDir dir;
    const struct {
        QByteArray bytes;
        QStringList lines;
    } cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\r\n\r\nb\n", {"a", "", "b"}},
        {"\r\nsecond\r\n", {"", "second"}},
        {"", {}},
        {"caf\xE9\n", {QString::fromUtf8("caf\xC3\xA9")}},
        // A UTF-8 byte-order mark at the start is dropped; the rest stays 8-bit.
        {"\xEF\xBB\xBF" "a\r\n\xB5m\r\n", {"a", QString::fromUtf8("\xC2\xB5m")}},
        {"\xEF\xBB\xBF" "\xC2\xB5\n", {QString::fromUtf8("\xC3\x82\xC2\xB5")}},
        {"\xEF\xBB\xBF", {}},
        {"\xEF\xBB\xBF" "\r\nsecond\r\n", {"", "second"}},
        // Anywhere else, or only part of one, it is text.
        {"a\xEF\xBB\xBF\n", {QString::fromUtf8("a\xC3\xAF\xC2\xBB\xC2\xBF")}},
        {"\xEF\xBB" "a\n", {QString::fromUtf8("\xC3\xAF\xC2\xBB" "a")}},
    };
    // n gives each case its own file, f0.txt, f1.txt and so on, so no case reads bytes left by
    // another.
    int n = 0;
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString("f%1.txt").arg(n++));
        write_bytes(path, c.bytes);
        // Only one final line break is dropped, so "a\r\n\r\nb\n" keeps its empty middle line, and
        // an empty file gives no lines at all.
        EXPECT_EQ(platform::read_lines(path), c.lines) << c.bytes.toStdString();
    }
}

TEST(Files, ReadLinesOfAMissingFileRaises) {
    QTemporaryDir dir;
    try {
        platform::read_lines(dir.filePath("nope.txt"));
        FAIL() << "no error";
    } catch (const RuntimeError& e) {
        // Reading a file that does not exist raises FileNotFound.
        EXPECT_EQ(e.number(), platform::err::FileNotFound);
    }
}

TEST(Files, FoldersAndSeparators) {
    QTemporaryDir dir;
    const QString nested = dir.filePath("a/b/c");
    EXPECT_FALSE(platform::folder_exists(nested));
    // Creates every missing folder on the path in one call, and a second call on an existing
    // folder still returns true.
    EXPECT_TRUE(platform::create_folder(nested));
    EXPECT_TRUE(platform::folder_exists(nested));
    EXPECT_FALSE(platform::file_exists(nested));   // a folder is not a file
    EXPECT_TRUE(platform::create_folder(nested));  // already there
    // with_separator adds a slash only when the path does not already end in one.
    EXPECT_EQ(platform::with_separator("/x/y"), "/x/y/");
    EXPECT_EQ(platform::with_separator("/x/y/"), "/x/y/");
    const QString wd = platform::working_dir();
    // The working folder comes back ending in a separator, either a slash or the platform's own.
    EXPECT_TRUE(wd.endsWith('/') || wd.endsWith(QDir::separator()));
    EXPECT_TRUE(platform::folder_exists(wd));
}
