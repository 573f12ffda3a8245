// The barcode scanner on the rack screen, on the demo laboratory database: keys sent to the
// working screens at scanner pace find the work order's rack and open its tile without the search
// dialog; the same keys at a person's pace, or while something runs over the screens, do nothing.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include "labdb/admin.h"
#include "platform/app_log.h"
#include "racks/rack_screen_fixture.h"

namespace {

class RackScanTest : public racktest::ScreenFixture<EmbeddedLabDbFixture> {
  protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        platform::app_log::set_sink([this](const QString& line) { log << line; });
    }
    void TearDown() override {
        platform::app_log::set_sink({});
        ScreenFixture::TearDown();
    }
    // The working screens in front with nothing over them, as after a login.
    Form_Rack& working_screen() {
        Form_Rack& s = screen();
        s.show();
        g().Station_Status = "ACTIVE";
        journal.clear();
        return s;
    }
    // Types digits and Enter into window w, gap_ms apart on the manual clock, then lets the
    // queued search run.
    void type(QWidget* w, const QString& digits, qint64 gap_ms) {
        for (QChar c : digits) {
            clock.advance_ms(gap_ms);
            QTest::keyClick(w, c.toLatin1());
        }
        clock.advance_ms(gap_ms);
        QTest::keyClick(w, Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    int64_t holder(const std::string& rack) {
        for (const auto& r : labdb::admin::list_racks(path.toStdString())) {
            if (r.rack_desc == rack) return r.holder_emp.value_or(-1);
        }
        return -2;
    }
    QStringList log;
};

TEST_F(RackScanTest, AScanLoadsTheRackOfTheWorkOrderAndOpensItsTile) {
    Form_Rack& s = working_screen();
    ASSERT_EQ(the_Rack().Rack_Desc, "PQ-0101");
    const size_t searches_before = searches.size();

    type(&s, "7310023", 4);  // the leading zero comes from the padding, as in the search dialog

    EXPECT_EQ(searches.size(), searches_before) << "the search dialog opened";
    EXPECT_EQ(the_Rack().Rack_Desc, "PQ-0102");
    EXPECT_EQ(holder("PQ-0102"), kTechnician);
    EXPECT_EQ(holder("PQ-0101"), -1);
    EXPECT_TRUE(journal.contains("Process_Sample(2,07310023,READY)"))
        << journal.join(" ").toStdString();
    EXPECT_EQ(g().Current_Position, 2);
    EXPECT_EQ(g().Current_LabId, "07310023");
    EXPECT_FALSE(s.bttn_Nav(0)->isVisibleTo(&s));
    EXPECT_FALSE(s.bttn_Nav(1)->isVisibleTo(&s));
    // The navigation pauses the station and gives it back.
    EXPECT_EQ(journal.count("Nav_Start"), 1);
    EXPECT_EQ(journal.count("Nav_End"), 1);
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join("\n").toStdString();
    EXPECT_TRUE(log.filter("scanned work order 07310023 is on rack PQ-0102").size() == 1)
        << log.join("\n").toStdString();
}

TEST_F(RackScanTest, AScanOfASampleOnTheLoadedRackOpensItsTile) {
    Form_Rack& s = working_screen();
    type(&s, "07310005", 4);
    EXPECT_EQ(the_Rack().Rack_Desc, "PQ-0101");
    EXPECT_EQ(holder("PQ-0101"), kTechnician);
    EXPECT_TRUE(journal.contains("Process_Sample(4,07310005,READY)"))
        << journal.join(" ").toStdString();
    EXPECT_FALSE(journal.contains("Nav_Start"));
    EXPECT_EQ(g().Current_Position, 4);
}

TEST_F(RackScanTest, AScanOfAnUnknownWorkOrderIsReported) {
    Form_Rack& s = working_screen();
    type(&s, "99999999", 4);
    EXPECT_EQ(the_Rack().Rack_Desc, "PQ-0101");
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].contains("No outstanding rack holds work order 99999999"));
    EXPECT_EQ(log.filter("99999999: no outstanding rack holds it").size(), 1);
    EXPECT_EQ(g().Current_Position, -1);
}

TEST_F(RackScanTest, KeysAtAPersonsPaceAreNoScan) {
    Form_Rack& s = working_screen();
    type(&s, "07310023", 180);
    type(&s, "07310005", 180);
    EXPECT_EQ(the_Rack().Rack_Desc, "PQ-0101");
    EXPECT_FALSE(journal.join(" ").contains("Process_Sample")) << journal.join(" ").toStdString();
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_EQ(
        log.filter("keys not taken as a barcode scan: 8 digits and Enter with up to 180 ms").size(),
        2)
        << log.join("\n").toStdString();
}

TEST_F(RackScanTest, TheOtherWorkingScreensTakeTheScanToo) {
    Form_Rack& s = working_screen();
    (void)s;
    type(&forms().Header(), "07310005", 4);
    EXPECT_TRUE(journal.contains("Process_Sample(4,07310005,READY)"))
        << journal.join(" ").toStdString();
    journal.clear();
    type(station, "07310006", 4);
    EXPECT_TRUE(journal.contains("Process_Sample(5,07310006,READY)"))
        << journal.join(" ").toStdString();
}

TEST_F(RackScanTest, NoScanWhileSomethingRunsOverTheScreensOrTheyAreHidden) {
    Form_Rack& s = working_screen();
    // A dialog, the search or a measurement sets the status word to "IDLE"; asleep it is
    // "HIBERNATE".
    for (const char* status : {"IDLE", "HIBERNATE", "LOGIN"}) {
        g().Station_Status = status;
        type(&s, "07310005", 4);
        EXPECT_FALSE(journal.join(" ").contains("Process_Sample")) << status;
    }
    g().Station_Status = "ACTIVE";
    s.hide();
    type(&s, "07310005", 4);
    EXPECT_FALSE(journal.join(" ").contains("Process_Sample")) << "hidden";
    // Back in front: the scanner is read again.
    s.show();
    type(&s, "07310005", 4);
    EXPECT_TRUE(journal.contains("Process_Sample(4,07310005,READY)"));
}

}  // namespace
