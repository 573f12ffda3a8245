// Two station processes on one database file race to acquire the same racks: the database must
// never let both hold a rack, and the loser must be told who holds it. The competing stations
// are this test program started again, running only the (otherwise disabled) station test.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include "racks/labdb_fixture.h"

namespace {

// "<database file>;<employee>;<station>;<start file>;<rack>,<rack>..."
constexpr char kStationVar[] = "PQ_RACK_RACE_STATION";
// How long each competing station keeps looping over its racks, in milliseconds.
constexpr int kRaceMs = 1500;

// The DISABLED_ prefix keeps this test out of ordinary runs; the parent test starts it with
// --gtest_also_run_disabled_tests and a filter that selects only this test.
TEST(RackRace, DISABLED_CompetingStation) {
    const QStringList station_args = qEnvironmentVariable(kStationVar).split(';');
    ASSERT_EQ(station_args.size(), 5) << "run by RackRace.TwoStationsNeverHoldTheSameRack only";
    const int emp = station_args[1].toInt();
    const QString station = station_args[2];
    Rack& rack = the_Rack();
    // Both processes point at the same database file, so they compete for the same rows.
    g().Conn_String = "LABDB=" + station_args[0];
    the_Employee().Emp_Num = static_cast<int16_t>(emp);
    the_Employee().Station = station;

    // Both stations start together.
    QElapsedTimer wait;
    wait.start();
    while (!QFile::exists(station_args[3]) && wait.elapsed() < 20000) QThread::msleep(1);

    int wins = 0, losses = 0;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < kRaceMs) {
        for (const QString& desc : station_args[4].split(',')) {
            rack.Rack_Load(desc, "PQ");
            // A true result from GET means this station now holds the rack.
            if (rack.Rack_Status_Update("GET")) {
                ++wins;
                // While this station holds the rack, nobody else may take it over.
                rack.Rack_Load(desc, "PQ");
                ASSERT_EQ(rack.Curr_User.to_int32(), emp) << desc.toStdString();
                ASSERT_EQ(rack.Curr_Station, station) << desc.toStdString();
                // PUT gives the rack back so the other station can win it in a later round.
                ASSERT_TRUE(rack.Rack_Status_Update("PUT"));
            } else {
                // A lost GET must leave the rack held by another employee at another named
                // station.
                ++losses;
                ASSERT_NE(rack.Curr_User.to_int32(), emp) << desc.toStdString();
                ASSERT_FALSE(rack.Curr_Station.isEmpty());
                ASSERT_NE(rack.Curr_Station, station);
            }
        }
    }
    // The parent reads this line to add up the results, for example "RACE 40 12".
    std::printf("RACE %d %d\n", wins, losses);
}

class RackRaceTwoProcesses : public EmbeddedLabDbFixture {};

TEST_F(RackRaceTwoProcesses, TwoStationsNeverHoldTheSameRack) {
    const QString start_file = dir.filePath("start");
    struct Station {
        int emp;
        const char* name;
    };
    const Station stations[] = {{kTechnician, "JXR-A"}, {kColleague, "JXR-B"}};
    // Each station is a copy of this program with its own employee, station name and the same two
    // racks.
    std::vector<std::unique_ptr<QProcess>> procs;
    for (const Station& s : stations) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(
            kStationVar,
            QStringList{path, QString::number(s.emp), s.name, start_file, "PQ-0101,PQ-0105"}.join(
                ';'));
        p->setProcessEnvironment(env);
        // Merged channels let readAll return the gtest output and the RACE line together.
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(QCoreApplication::applicationFilePath(),
                 {"--gtest_also_run_disabled_tests",
                  "--gtest_filter=RackRace.DISABLED_CompetingStation"});
        ASSERT_TRUE(p->waitForStarted());
        procs.push_back(std::move(p));
    }
    // Creating the empty start file lets both waiting stations begin.
    QFile go(start_file);
    ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    go.close();

    int wins = 0, losses = 0;
    for (auto& p : procs) {
        ASSERT_TRUE(p->waitForFinished(60000));
        const QString out = QString::fromLocal8Bit(p->readAll());
        EXPECT_EQ(p->exitCode(), 0) << out.toStdString();
        const int at = out.indexOf("RACE ");
        ASSERT_GE(at, 0) << out.toStdString();
        // From "RACE 40 12\n...", mid(at + 5) gives "40 12\n...", the first line is "40 12", and
        // the split yields 40 and 12.
        const QStringList counts = out.mid(at + 5).section('\n', 0, 0).split(' ');
        ASSERT_EQ(counts.size(), 2);
        wins += counts[0].toInt();
        losses += counts[1].toInt();
    }
    EXPECT_GT(wins, 0);
    // Losses can only happen when both stations went after a rack at the same time.
    EXPECT_GT(losses, 0) << "the stations never met: the race did not happen";

    // Every rack was given back.
    for (const char* desc : {"PQ-0101", "PQ-0105"}) {
        // Once both stations have finished, no rack may still have a holding station.
        the_Rack().Rack_Load(desc, "PQ");
        EXPECT_EQ(the_Rack().Curr_Station, "") << desc;
    }
}

}  // namespace
