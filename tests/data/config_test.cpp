// The installation config of the station folder and the connection string made from it.
#include "data/config.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "data/messages.h"
#include "platform/app_log.h"

namespace {

void write_ini(const QTemporaryDir& dir, const QByteArray& text) {
    QFile f(dir.filePath("station.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Puts the config read at start-up back as it was after each test.
class StationConfigTest : public ::testing::Test {
  protected:
    void SetUp() override { saved_ = station_config(); }
    void TearDown() override { station_config() = saved_; }
    QTemporaryDir dir_;

  private:
    StationConfig saved_;
};

}  // namespace

TEST_F(StationConfigTest, DefaultsWithoutAFile) {
    const StationConfig c = load_station_config(dir_.path());
    EXPECT_EQ(c.odbc_dsn, "");
    EXPECT_EQ(c.odbc_uid, "");
    EXPECT_EQ(c.odbc_pwd, "rb5172kx");
    EXPECT_EQ(c.debug_password, "h7ojeb");
    EXPECT_EQ(c.labdb_path, dir_.filePath("labdb.sqlite"));
    EXPECT_EQ(c.labdb_trace, "");
    EXPECT_FALSE(c.document_host.isEmpty());
    EXPECT_TRUE(c.serial_devices.isEmpty());

    station_config() = c;
    EXPECT_EQ(Station_Conn_String(), "LABDB=" + dir_.filePath("labdb.sqlite"));
}

TEST_F(StationConfigTest, OverridesAndRelativeFiles) {
    write_ini(dir_,
              "; installation values\n"
              "[database]\n"
              "dsn=LABSERVER\n"
              "uid = station\r\n"
              "pwd=p;w#1\n"
              "labdb=data/lab.sqlite\n"
              "trace=trace.log\n"
              "\n"
              "[documents]\n"
              "host=docs.lab.local\n"
              "[LOGIN]\n"
              "Debug_Password=\"se;cret \"\n"
              "[serial]\n"
              "port1=sim\n"
              "port3 = /dev/ttyUSB0\n");
    const StationConfig c = load_station_config(dir_.path());
    EXPECT_EQ(c.odbc_dsn, "LABSERVER");
    EXPECT_EQ(c.odbc_uid, "station");
    EXPECT_EQ(c.odbc_pwd, "p;w#1");
    EXPECT_EQ(c.labdb_path, dir_.filePath("data/lab.sqlite"));
    EXPECT_EQ(c.labdb_trace, dir_.filePath("trace.log"));
    EXPECT_EQ(c.document_host, "docs.lab.local");
    EXPECT_EQ(c.debug_password, "se;cret ");
    EXPECT_EQ(c.serial_devices.value(1), "sim");
    EXPECT_EQ(c.serial_devices.value(3), "/dev/ttyUSB0");
    EXPECT_EQ(c.serial_devices.size(), 2);
    EXPECT_TRUE(c.problems.isEmpty()) << c.problems.join('\n').toStdString();
    EXPECT_TRUE(c.default_serial_ports);
}

// One line of a [database] section at a time: what pwd becomes, and whether the line is a
// problem. A value is the rest of the line, blanks around it dropped, quotes optional.
TEST_F(StationConfigTest, ValueLinesOrdinaryAndHostile) {
    struct Case {
        const char* line;
        const char* pwd;  // nullptr: the built-in value stays
        bool problem;
    };
    const Case cases[] = {
        {"pwd=Lab-Pw1", "Lab-Pw1", false},
        {"pwd=#Lab-Pw1", "#Lab-Pw1", false},
        {"pwd=;Lab-Pw1", ";Lab-Pw1", false},
        {"pwd=Lab #1", "Lab #1", false},
        {"pwd=Lab ;1 ; not a comment", "Lab ;1 ; not a comment", false},
        {"pwd=", "", false},
        {"pwd=   ", "", false},
        {"pwd=\"\"", "", false},
        {"  PWD  =  Lab-Pw1  ", "Lab-Pw1", false},
        {"pwd=\t\"  Lab-Pw1 \"\t", "  Lab-Pw1 ", false},
        {"pwd=\"Lab-Pw1", "\"Lab-Pw1", false},
        {"pwd=Lab\"Pw\"1", "Lab\"Pw\"1", false},
        {"pwd=\"", "\"", false},
        {"pwd=a=b=c", "a=b=c", false},
        {"pwd=Lab-Pw1\r", "Lab-Pw1", false},
        {"pwd=Läb-Pw1", "Läb-Pw1", false},
        {"; pwd=Lab-Pw1", nullptr, false},
        {"  # pwd=Lab-Pw1", nullptr, false},
        {"password=Lab-Pw1", nullptr, true},
        {"pwd Lab-Pw1", nullptr, true},
        {"Lab-Pw1", nullptr, true},
        {"=Lab-Pw1", nullptr, true},
        {"[database", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const StationConfig cfg =
            parse_station_config(QByteArray("[database]\n") + c.line + "\n", dir_.path());
        EXPECT_EQ(cfg.odbc_pwd, c.pwd ? QString::fromUtf8(c.pwd) : QString("rb5172kx"));
        EXPECT_EQ(cfg.odbc_pwd_set, c.pwd != nullptr);
        EXPECT_EQ(!cfg.problems.isEmpty(), c.problem) << cfg.problems.join('\n').toStdString();
        EXPECT_EQ(cfg.default_serial_ports, !c.problem);
        // A report names the line and never repeats a value.
        for (const QString& p : cfg.problems) {
            EXPECT_TRUE(p.startsWith("line 2: ")) << p.toStdString();
            EXPECT_FALSE(p.contains("Pw1")) << p.toStdString();
        }
    }
}

// Whole files whose problems are reported, each on its own line number.
TEST_F(StationConfigTest, ProblemsOfWholeFiles) {
    struct Case {
        QByteArray text;
        QStringList expected;  // beginnings of the problems, in order
    };
    const Case cases[] = {
        {"dsn=LABSERVER\n[database]\ndsn=LABSERVER\n", {"line 1: key dsn stands before"}},
        {"[databse]\ndsn=LAB\npwd=x\n[serial]\nport1=sim\n", {"line 1: unknown section [databse]"}},
        {"[serial]\nport1=sim\nport 2=/dev/ttyUSB0\nport0=/dev/ttyS9\nport1=\n",
         {"line 3: unknown key port 2 in [serial]", "line 4: unknown key port0",
          "line 5: no device is given", "line 5: port1 in [serial] is given again"}},
        {"[serial]\nport99999=/dev/ttyUSB0\n", {"line 2: unknown key port99999"}},
        {"[database]\ndsn=A\ndsn=B\n", {"line 3: dsn in [database] is given again"}},
        {"[database]\n\xff\xfe=\n",
         {"the file is not UTF-8 text", "line 2: unknown key (a key that is not a name)"}},
        {"[database]\nLab #1 = x\n", {"line 2: unknown key (a key that is not a name)"}},
        {"\xef\xbb\xbf[database]\r\ndsn=A\r\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const StationConfig cfg = parse_station_config(c.text, dir_.path());
        ASSERT_EQ(cfg.problems.size(), c.expected.size()) << cfg.problems.join('\n').toStdString();
        for (qsizetype i = 0; i < c.expected.size(); ++i) {
            EXPECT_TRUE(cfg.problems[i].startsWith(c.expected[i])) << cfg.problems[i].toStdString();
        }
        EXPECT_EQ(cfg.default_serial_ports, c.expected.isEmpty());
    }
    // The last line of a key given twice counts; a problem elsewhere keeps the good lines.
    const StationConfig cfg = parse_station_config("[database]\ndsn=A\ndsn=B\njunk\n", dir_.path());
    EXPECT_EQ(cfg.odbc_dsn, "B");
}

TEST_F(StationConfigTest, EmptyValues) {
    write_ini(dir_, "[database]\npwd=\nlabdb=\n[documents]\nhost=\n[login]\ndebug_password=\n");
    const StationConfig c = load_station_config(dir_.path());
    EXPECT_EQ(c.odbc_pwd, "");  // an empty password, never the built-in one
    EXPECT_TRUE(c.odbc_pwd_set);
    EXPECT_EQ(c.debug_password, "");
    EXPECT_EQ(c.labdb_path, dir_.filePath("labdb.sqlite"));  // empty file name: the default
    EXPECT_EQ(c.document_host, "localhost");
    EXPECT_TRUE(c.problems.isEmpty());
}

// A file that is there but cannot be read gives the built-in values, a problem, and no default
// serial device; a missing file is the ordinary fresh station.
TEST_F(StationConfigTest, UnreadableAndMissingFiles) {
    const StationConfig missing = load_station_config(dir_.path());
    EXPECT_FALSE(missing.file_found);
    EXPECT_TRUE(missing.problems.isEmpty());
    EXPECT_TRUE(missing.default_serial_ports);

    ASSERT_TRUE(QDir(dir_.path()).mkdir("station.ini"));  // a folder, unreadable as a file
    const StationConfig folder = load_station_config(dir_.path());
    EXPECT_TRUE(folder.file_found);
    ASSERT_EQ(folder.problems.size(), 1);
    EXPECT_TRUE(folder.problems[0].startsWith("the file cannot be read"));
    EXPECT_FALSE(folder.default_serial_ports);
    EXPECT_EQ(folder.odbc_pwd, "rb5172kx");
    ASSERT_TRUE(QDir(dir_.path()).rmdir("station.ini"));

    write_ini(dir_, "[serial]\nport1=sim\n");
    ASSERT_TRUE(QFile::setPermissions(dir_.filePath("station.ini"), QFileDevice::WriteOwner));
    QFile probe(dir_.filePath("station.ini"));
    if (probe.open(QIODevice::ReadOnly)) GTEST_SKIP() << "running as root: every file is readable";
    const StationConfig locked = load_station_config(dir_.path());
    ASSERT_EQ(locked.problems.size(), 1);
    EXPECT_TRUE(locked.problems[0].startsWith("the file cannot be read"));
    EXPECT_FALSE(locked.default_serial_ports);
    EXPECT_TRUE(locked.serial_devices.isEmpty());
}

// The start-up report: problems go to the application log and, in one alert, to the technician;
// neither holds a value of the file.
TEST_F(StationConfigTest, StartUpReportTellsTheTechnicianAndTheLog) {
    QStringList log_lines;
    QStringList alerts;
    platform::app_log::set_sink([&](const QString& line) { log_lines << line; });
    set_alert_presenter([&](const QString& m) { alerts << m; });
    const StationConfig bad =
        parse_station_config("[database]\ndsn=LAB\npwd=Lab-Pw1\npasword=Lab-Pw2\n", dir_.path());
    report_station_config(bad, dir_.path());
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].contains("line 4: unknown key pasword")) << alerts[0].toStdString();
    EXPECT_TRUE(alerts[0].contains("Only the serial ports named")) << alerts[0].toStdString();
    EXPECT_TRUE(log_lines.filter("[CONFIG]").filter("line 4: unknown key pasword").size() == 1)
        << log_lines.join('\n').toStdString();
    for (const QString& l : log_lines) EXPECT_FALSE(l.contains("Lab-Pw")) << l.toStdString();

    alerts.clear();
    log_lines.clear();
    report_station_config(parse_station_config("[database]\ndsn=LAB\n", dir_.path()), dir_.path());
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_EQ(log_lines.filter("built-in database password").size(), 1)
        << log_lines.join('\n').toStdString();
    platform::app_log::set_sink({});
    set_alert_presenter({});
}

TEST_F(StationConfigTest, ConnectionStrings) {
    StationConfig c = load_station_config(dir_.path());
    c.odbc_dsn = "LABSERVER";
    c.odbc_uid = "station";
    station_config() = c;
    EXPECT_EQ(Station_Conn_String(), "DSN=LABSERVER;UID=station;PWD=rb5172kx;QuotedID=No");

    c.odbc_pwd = "a;UID=sa";  // cannot add a key of its own
    station_config() = c;
    EXPECT_EQ(Station_Conn_String(), "DSN=LABSERVER;UID=station;PWD={a;UID=sa};QuotedID=No");

    c.odbc_dsn.clear();
    c.labdb_path = "/st/labdb.sqlite";
    c.labdb_trace = "/st/trace.log";
    station_config() = c;
    EXPECT_EQ(Station_Conn_String(), "LABDB=/st/labdb.sqlite;TRACE=/st/trace.log");
}

// Where a station started without --station-dir finds its folder.
TEST_F(StationConfigTest, StationFolderWithoutAnArgument) {
    QTemporaryDir installed;
    QTemporaryDir plain;  // a working directory that is no station folder
    const QString none = dir_.filePath("not-installed");
    struct Case {
        const char* what;
        QString env, cwd, installed, expected;
    };
    write_ini(dir_, "[serial]\nport1=sim\n");  // dir_ is a station folder
    const Case cases[] = {
        {"environment first", "/srv/st", dir_.path(), installed.path(), "/srv/st"},
        {"a station folder as working directory", "", dir_.path(), installed.path(), dir_.path()},
        {"the installed folder", "", plain.path(), installed.path(), installed.path()},
        {"nothing installed", "", plain.path(), none, plain.path()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(find_station_dir(c.env, c.cwd, c.installed), c.expected);
    }
    QFile settings(plain.filePath("settings.txt"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.close();
    EXPECT_EQ(find_station_dir("", plain.path(), installed.path()), plain.path());
}
