// The provenance journal: what a reading rests on is written with it and survives a cut last
// line; the trace of a lab number gathers its journal events and its results log rows; a sample
// measured at the station leaves its reading and the outcome of its save in the journal.
#include "instrument/provenance.h"
#include "instrument/station_logs.h"

#include <QFile>
#include <QJsonObject>

#include "data/workstation.h"
#include "platform/durable_files.h"
#include "station_fixture.h"

namespace stationtest {
namespace {

namespace prov = instrument::provenance;

// Builds one complete "reading" journal event for the given lab number and result. Its numbers
// agree with each other: zero 100 and embedded standard 2100 scaled to 1000 give a factor of (2100
// - 100)/1000 = 2. A sample reading of 1100 then gives (1100 - 100)/2 = 500, which is the result
// the trace test records for its first lab number.
QJsonObject reading(const QString& lab, const QString& result) {
    QJsonObject e;
    e.insert("time", "2026-12-13 08:00:05.123");
    e.insert("event", "reading");
    e.insert("reading", "2026-12-13 08:00:05.123");
    e.insert("lab_number", lab);
    e.insert("sample", lab);
    e.insert("rack", "PQ-0102");
    e.insert("position", 3);
    e.insert("result", result);
    // The raw reply keeps the STX and EOT control characters the instrument frames it with; the
    // trace must show them as <STX> and <EOT>.
    e.insert("raw_reply", QString(QChar(0x02)) + "MSOK+01100+02100" + QChar(0x04));
    e.insert("calibration_record", "+00100+01000");
    e.insert("calibration_read", "2026-12-13 07:58:10.000");
    e.insert("zero", 100);
    e.insert("embedded_std", 2100);
    e.insert("embedded_std_scaled", 1000);
    e.insert("scaling_factor", 2);
    e.insert("sample_reading", 1100);
    e.insert("employee", 1001);
    e.insert("technician", "Maria Lopez");
    e.insert("station", "JXR");
    e.insert("workstation", "lab-pc-7");
    e.insert("results_file", "Results/2026_12_DEC.csv");
    return e;
}

// Gives each test its own temporary folder, so journal and results log files written by one test
// never reach another.
class ProvenanceFiles : public ::testing::Test {
  protected:
    // Stops the test at once if the temporary folder could not be made, since every journal and
    // log path is built from it.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString folder() const { return dir.path(); }
    QTemporaryDir dir;
};

// Two readings for different lab numbers and a save for only one of them share one journal. The
// trace of one number must gather its reading, its save and its log row, and nothing of the other
// number.
TEST_F(ProvenanceFiles, TraceGathersTheEventsAndLogRowsOfOneLabNumber) {
    prov::record(folder(), reading("07310023", "500"));
    prov::record(folder(), reading("07310005", "333"));
    QJsonObject saved;
    saved.insert("event", "saved");
    saved.insert("reading", "2026-12-13 08:00:05.123");
    saved.insert("lab_number", "07310023");
    saved.insert("result", "500");
    saved.insert("detail", "status DONE");
    prov::record(folder(), saved);

    // The monthly results log as the station writes it (another month holds the other sample).
    QDir(folder()).mkpath("Results");
    // Each row is found by its lab number column. The second sample's row sits in a different
    // monthly file, so the trace has to search more than one results file.
    platform::append_synced(folder() + "/Results/2026_12_DEC.csv",
                            QByteArray(instrument::kResultsHeader) +
                                "\r\n2026-12-13 08:00:05,Maria Lopez,07310023,500,100,2100,1000,2,"
                                "1100,\x02MSOK+01100+02100\x04\r\n");
    platform::append_synced(folder() + "/Results/2026_11_NOV.csv",
                            QByteArray(instrument::kResultsHeader) +
                                "\r\n2026-11-30 17:00:00,Tom Becker,07310005,333,100,2100,1000,2,"
                                "766,x\r\n");

    // A lab number with or without its leading zeros.
    for (const QString& asked : {QString("07310023"), QString("7310023"), QString(" 07310023 ")}) {
        // The full number, the number without its leading zero and a blank-padded one must all
        // give the same trace, since lab numbers are compared without blanks and leading zeros.
        const QString t = prov::trace_text(folder(), asked);
        EXPECT_TRUE(t.contains("reading  result 500  lab number 07310023  rack PQ-0102 position 3"))
            << t.toStdString();
        EXPECT_TRUE(t.contains("raw reply: <STX>MSOK+01100+02100<EOT>"));
        EXPECT_TRUE(t.contains("calibration record +00100+01000 (read 2026-12-13 07:58:10.000)"));
        // Both formulas are rebuilt from the event's own fields: factor (2100 - 100)/1000 = 2,
        // result (1100 - 100)/2 = 500.
        EXPECT_TRUE(t.contains("scaling factor 2 = (2100 - 100)/1000; result = (1100 - 100)/2"));
        EXPECT_TRUE(t.contains("technician 1001 Maria Lopez, station JXR, workstation lab-pc-7"));
        EXPECT_TRUE(t.contains("saved  result 500  lab number 07310023"));
        EXPECT_TRUE(t.contains("status DONE"));
        EXPECT_TRUE(
            t.contains("Results/2026_12_DEC.csv: 2026-12-13 08:00:05,Maria Lopez,07310023,500"));
        // Checking for "333" as well as the lab number makes sure no part of the other sample's
        // log row leaks into this trace.
        EXPECT_FALSE(t.contains("07310005")) << t.toStdString();
        EXPECT_FALSE(t.contains("333"));
    }
    EXPECT_TRUE(prov::trace_text(folder(), "07310005").contains("Results/2026_11_NOV.csv"));
    // A lab number with no events and no log rows gives empty text, not a header.
    EXPECT_EQ(prov::trace_text(folder(), "99999999"), "");
}

// The cut fragment ends without a line break, so the next record is appended onto the same line.
// That whole line then fails to parse, and read_all skips it instead of failing.
TEST_F(ProvenanceFiles, ALineCutByAPowerCutIsSkipped) {
    prov::record(folder(), reading("07310023", "500"));
    platform::append_synced(folder() + "/" + prov::kJournal, "{\"event\":\"saved\",\"lab_nu");
    prov::record(folder(), reading("07310023", "501"));
    const QList<QJsonObject> events = prov::read_all(folder());
    ASSERT_EQ(events.size(), 1);  // the second record went onto the cut line
    EXPECT_EQ(events[0].value("result").toString(), "500");
    // The next line after a cut one starts clean once a line break follows the cut.
    platform::append_synced(folder() + "/" + prov::kJournal, "\n");
    // After the added line break, the record for 502 sits on its own line, so the readings 500 and
    // 502 count and make two.
    prov::record(folder(), reading("07310023", "502"));
    EXPECT_EQ(prov::read_all(folder()).size(), 2);
}

// Blanks and leading zeros are ignored, but letter case is not. Two empty strings never count as
// the same sample.
TEST(LabNumbers, SameSampleWithoutBlanksAndLeadingZeros) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {{"07310023", "7310023", true},
                 {" 0731 ", "731", true},
                 {"07310023", "07310024", false},
                 {"", "", false},
                 {"0", "00", true},
                 {"A12", "a12", false}};
    for (const auto& c : cases)
        EXPECT_EQ(prov::same_lab_number(c.a, c.b), c.same) << c.a << "|" << c.b;
}

// ---- At the station ------------------------------------------------------------------------

class StationProvenance : public OnlineStationTest {
  protected:
    // Reads the whole journal in the station folder on every call and keeps the events whose
    // "event" field equals the given name, so it reflects every record made so far.
    QList<QJsonObject> events_of(const QString& event) {
        QList<QJsonObject> out;
        for (const QJsonObject& e : prov::read_all(folder)) {
            if (e.value("event").toString() == event) out << e;
        }
        return out;
    }
};

// Measures one sample at the live station, declining both the rerun and the next-sample question.
// The journal must then hold exactly one reading event with the rack, calibration and people
// behind it, and exactly one save tied to that reading.
TEST_F(StationProvenance, AReadingAndItsSaveAreInTheJournal) {
    pass_standard(tile);
    holder(jxrsim::Content::Sample, 512);
    rack().lbl_sample_Click(static_cast<int16_t>(tile));
    then_no();  // no rerun
    then_no();  // not the next sample now
    station().img_Start_Click(0);
    ASSERT_TRUE(run_reading());
    const QString result = station().lbl_JXRResult->text();

    const auto readings = events_of("reading");
    ASSERT_EQ(readings.size(), 1);
    const QJsonObject r = readings[0];
    EXPECT_EQ(r.value("lab_number").toString(), work_order);
    EXPECT_EQ(r.value("sample").toString(), work_order);
    EXPECT_EQ(r.value("result").toString(), result);
    EXPECT_EQ(r.value("rack").toString(), the_Rack().Rack_Desc);
    // The journal position is one-based: tile index plus one, as in Pos(tile + 1).
    EXPECT_EQ(r.value("position").toInt(), tile + 1);
    EXPECT_TRUE(r.value("raw_reply").toString().startsWith(QChar(0x02) + QString("MSOK")));
    EXPECT_EQ(r.value("calibration_record").toString(), "+00100+01000");
    EXPECT_FALSE(r.value("calibration_read").toString().isEmpty());
    EXPECT_EQ(r.value("zero").toInt(), 100);
    EXPECT_EQ(r.value("embedded_std_scaled").toInt(), 1000);
    // The expected factor is recomputed from the recorded embedded standard, with zero 100 and
    // scaled standard 1000. For example, 2100 must give 2.
    const double factor = (r.value("embedded_std").toInt() - 100) / 1000.0;
    EXPECT_DOUBLE_EQ(r.value("scaling_factor").toDouble(), factor);
    EXPECT_EQ(r.value("employee").toInt(), kTechnician);
    EXPECT_EQ(r.value("technician").toString(), "Maria Lopez");
    EXPECT_EQ(r.value("station").toString(), "JXR");
    EXPECT_EQ(r.value("workstation").toString(), workstation_identity());
    EXPECT_EQ(r.value("results_file").toString(), "Results/2026_12_DEC.csv");

    const auto saves = events_of("saved");
    ASSERT_EQ(saves.size(), 1);
    // The save is linked to its reading by the reading timestamp, not by the lab number alone.
    EXPECT_EQ(saves[0].value("reading").toString(), r.value("reading").toString());
    EXPECT_EQ(saves[0].value("result").toString(), result);
    EXPECT_TRUE(events_of("not saved").isEmpty());

    const QString t = prov::trace_text(folder, work_order);
    EXPECT_TRUE(t.contains("Results/2026_12_DEC.csv: ")) << t.toStdString();
}

// An employee number that is no longer current makes the database refuse the result. The reading
// is still journaled, and a "not saved" event records the lab number, the employee and the reason.
TEST_F(StationProvenance, ARefusedSaveIsInTheJournalWithWhy) {
    pass_standard(tile);
    the_Employee().Emp_Num = 1004;  // no longer current: the database refuses the result
    holder(jxrsim::Content::Sample, 420);
    rack().lbl_sample_Click(static_cast<int16_t>(tile));
    then_no();
    station().img_Start_Click(0);
    ASSERT_TRUE(run_reading());
    ASSERT_EQ(events_of("reading").size(), 1);
    const auto refused = events_of("not saved");
    ASSERT_EQ(refused.size(), 1);
    EXPECT_EQ(refused[0].value("lab_number").toString(), work_order);
    EXPECT_EQ(refused[0].value("employee").toInt(), 1004);
    EXPECT_TRUE(refused[0].value("detail").toString().contains("did not confirm"));
    EXPECT_TRUE(events_of("saved").isEmpty());
}

// A directory placed at the journal's path makes the journal impossible to open for writing. The
// station must say so in an alert and still log the result and mark the position DONE.
TEST_F(StationProvenance, AJournalThatCannotBeWrittenIsReported) {
    pass_standard(tile);
    // A folder where the journal file should be: it cannot be opened for writing.
    ASSERT_TRUE(QDir(folder).mkdir(prov::kJournal));
    holder(jxrsim::Content::Sample, 512);
    rack().lbl_sample_Click(static_cast<int16_t>(tile));
    then_no();
    then_no();
    station().img_Start_Click(0);
    ASSERT_TRUE(run_reading());
    bool told = false;
    for (const QString& a : alerts()) {
        if (a.contains("could not be written to the station's provenance journal")) told = true;
    }
    EXPECT_TRUE(told);
    // The result itself is still logged and saved.
    EXPECT_EQ(the_Rack().Pos(tile + 1).Status, "DONE");
}

}  // namespace
}  // namespace stationtest
