// The installation config of the station folder and the connection string made from it.
#include "data/config.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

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

TEST_F(StationConfigTest, OverridesCommentsAndRelativeFiles) {
    write_ini(dir_,
              "; installation values\n"
              "[database]\n"
              "dsn=LABSERVER        ; the laboratory's server\n"
              "uid = station\r\n"
              "pwd=p;w#1            # a password may hold ; and #\n"
              "labdb=data/lab.sqlite\n"
              "trace=trace.log\n"
              "\n"
              "[documents]\n"
              "host=docs.lab.local\n"
              "[LOGIN]\n"
              "Debug_Password=\"se;cret \"\n"
              "[serial]\n"
              "port1=sim\n"
              "port3 = /dev/ttyUSB0\n"
              "portx=ignored\n");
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
}

TEST_F(StationConfigTest, EmptyPasswordKeysKeepTheBuiltInValues) {
    write_ini(dir_, "[database]\npwd=\n[login]\ndebug_password=   ; none\n");
    const StationConfig c = load_station_config(dir_.path());
    EXPECT_EQ(c.odbc_pwd, "rb5172kx");
    EXPECT_EQ(c.debug_password, "h7ojeb");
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
