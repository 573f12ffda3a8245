// The station settings list and the settings file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/errors.h"
#include "racks/rack_fixture.h"

using platform::Variant;

namespace {

// Expected name, value and description of one setting. Each is compared with the list item at the
// same one-based position.
struct Entry {
    QString name;
    QString value;
    QString description;
};

// Line rules: only lines with exactly three semicolon-separated fields become settings. Fields are
// kept untrimmed. An empty line stops reading, but a blank one does not. A repeated name, compared
// without case, overwrites the earlier entry in its position and takes the later spelling.
TEST(SettingsFile, SkipRules) {
    struct Case {
        const char* what;
        QStringList lines;
        std::vector<Entry> expected;  // in list order
    };
    const Case cases[] = {
        {"one setting", {"COM_PORT;2;serial port"}, {{"COM_PORT", "2", "serial port"}}},
        {"comment lines without semicolons",
         {"# instrument station", "COM_PORT;2;port", "the end"},
         {{"COM_PORT", "2", "port"}}},
        {"four fields and two fields skipped",
         {"STD_LO;740;low;extra", "STD_LO;740", "STD_HI;760;high"},
         {{"STD_HI", "760", "high"}}},
        {"empty first line: nothing at all", {"", "COM_PORT;2;port"}, {}},
        {"blank first line is not empty", {" ", "COM_PORT;2;port"}, {{"COM_PORT", "2", "port"}}},
        {"no lines", {}, {}},
        {"name kept with its blank", {"COM_PORT ;2;port"}, {{"COM_PORT ", "2", "port"}}},
        {"value kept as written", {"MIN_JXR_READING; 5 ;min"}, {{"MIN_JXR_READING", " 5 ", "min"}}},
        {"empty fields are fields", {";;"}, {{"", "", ""}}},
        {"second line of a name updates the first in place",
         {"COM_PORT;1;old", "STD_LO;740;low", "COM_PORT;3;new"},
         {{"COM_PORT", "3", "new"}, {"STD_LO", "740", "low"}}},
        {"names differing in case are one setting",
         {"STD_HI;760;a", "std_hi;770;b"},
         {{"std_hi", "770", "b"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SettingsList list;
        // The STALE entry shows that fill_settings empties the list first. If the new lines were
        // appended, every case would count one too many.
        list.Add("STALE", std::make_shared<Settings>());  // a refill starts empty
        fill_settings(list, c.lines);
        // Checking the count first keeps the loop below from reading past the end of the list.
        ASSERT_EQ(list.Count(), static_cast<int>(c.expected.size()));
        for (size_t i = 0; i < c.expected.size(); ++i) {
            // List items are numbered from 1, so case entry i sits at item i + 1.
            Settings& s = list.Item(static_cast<int>(i) + 1);
            EXPECT_EQ(s.Setting, c.expected[i].name);
            // The value is compared as text, so " 5 " keeps its blanks rather than becoming the
            // number 5.
            EXPECT_EQ(s.Value, Variant(c.expected[i].value));
            EXPECT_EQ(s.Description, c.expected[i].description);
            // Every setting read from lines gets the type NORMAL.
            EXPECT_EQ(s.Type_, "NORMAL");
        }
    }
}

TEST(SettingsFile, LookupIgnoresCaseAndMissingNamesFail) {
    SettingsList list;
    // "STD_LO " is stored with its trailing blank, so a lookup of "STD_LO" below does not find it.
    fill_settings(list, {"COM_PORT;2;port", "STD_LO ;740;low"});
    // Calling the list with a name finds it regardless of case: "com_port" gives COM_PORT, whose
    // text "2" converts to 2.
    EXPECT_EQ(list("com_port").Value.to_int16(), 2);
    EXPECT_EQ(list("COM_PORT").Setting, "COM_PORT");
    // A name that is absent, including the empty name, throws SubscriptOutOfRange rather than
    // giving a default setting.
    for (const char* missing : {"STD_LO", "MIN_JXR_READING", ""}) {
        try {
            list(missing);
            ADD_FAILURE() << missing;
        } catch (const platform::RuntimeError& e) {
            EXPECT_EQ(e.number(), platform::err::SubscriptOutOfRange);
        }
    }
    // Keys are unique without regard to case, so adding "com_PORT" next to COM_PORT throws.
    EXPECT_THROW(list.Add("com_PORT", std::make_shared<Settings>()), platform::RuntimeError);
}

// Points the station folder at a fresh temporary directory, so each test loads only the
// settings.txt it writes itself.
class SettingsLoad : public RackFixture {
  protected:
    void SetUp() override {
        RackFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        // The load reads settings.txt from Station_Dir, so the path needs its trailing slash.
        g().Station_Dir = dir.path() + "/";
    }
    // Replaces settings.txt with exactly these bytes. The file is truncated on open and closed
    // when f leaves scope, so the next load sees the full contents.
    void write(const QByteArray& bytes) {
        QFile f(dir.filePath("settings.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QTemporaryDir dir;
};

TEST_F(SettingsLoad, ReadsTheStationFolderFile) {
    // CR LF line ends and an 8-bit character in a description.
    write(
        "COM_PORT;2;Serial port\r\nMIN_JXR_READING; 12 ;Smallest reading\r\n"
        "STD_LO;740;Standard low\r\nSTD_HI;760;Standard high \xB5m\r\n");
    Rack& rack = the_Rack();
    // With CR LF endings, "2" and " 12 " still convert to numbers. The single byte B5 in the
    // description reads back as the micro sign.
    rack.Load_Software_settings();
    ASSERT_EQ(rack.Settings().Count(), 4);
    EXPECT_EQ(rack.Settings("COM_PORT").Value.to_int16(), 2);
    EXPECT_EQ(rack.Settings("min_jxr_reading").Value.to_int16(), 12);
    EXPECT_EQ(rack.Settings("STD_HI").Description, QString::fromUtf8("Standard high \u00B5m"));
    // Loading settings runs no database statement.
    EXPECT_TRUE(db.statements.empty());
}

TEST_F(SettingsLoad, AByteOrderMarkBeforeTheFirstLineIsNotPartOfItsName) {
    // The three bytes before COM_PORT are dropped. If they were not, the first name would not
    // match COM_PORT at Item(1) or by lookup.
    write("\xEF\xBB\xBF" "COM_PORT;3;Serial port\r\nSTD_HI;760;Standard high \xB5m\r\n");
    Rack& rack = the_Rack();
    rack.Load_settings_file();
    ASSERT_EQ(rack.Settings().Count(), 2);
    EXPECT_EQ(rack.Settings().Item(1).Setting, "COM_PORT");
    EXPECT_EQ(rack.Settings("COM_PORT").Value.to_int16(), 3);
    EXPECT_EQ(rack.Settings("STD_HI").Description, QString::fromUtf8("Standard high \u00B5m"));
}

TEST_F(SettingsLoad, MissingOrEmptyFileLeavesAnEmptyList) {
    Rack& rack = the_Rack();
    rack.Settings().Add("OLD", std::make_shared<Settings>());
    // With no file the list is still emptied, so OLD is gone.
    rack.Load_settings_file();  // no file
    EXPECT_EQ(rack.Settings().Count(), 0);

    write("");
    rack.Load_settings_file();
    EXPECT_EQ(rack.Settings().Count(), 0);

    // An empty first line ends reading, as in SkipRules, so the later COM_PORT line is never read.
    write("\r\nCOM_PORT;2;port\r\n");
    rack.Load_settings_file();
    EXPECT_EQ(rack.Settings().Count(), 0);
}

TEST_F(SettingsLoad, EditedFileTakesEffectAtTheNextLoad) {
    write("COM_PORT;2;port\n");
    the_Rack().Load_settings_file();
    write("COM_PORT;4;port\nSTD_LO;700;low\n");
    the_Rack().Load_settings_file();
    // The second load replaces the list: two settings, not three.
    ASSERT_EQ(the_Rack().Settings().Count(), 2);
    EXPECT_EQ(the_Rack().Settings("COM_PORT").Value.to_int16(), 4);
}

}  // namespace
