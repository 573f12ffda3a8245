// The standard's quality control at the station: the Westgard warning beside the judged standard
// and the chart reached from the instrument window.
#include <QChartView>
#include <QLineSeries>
#include <QScatterSeries>

#include "instrument/form_qc_chart.h"
#include "station_fixture.h"

namespace stationtest {
namespace {

class StandardQcTest : public OnlineStationTest {
  protected:
    void SetUp() override {
        OnlineStationTest::SetUp();
        platform::set_modal_handler([this](QWidget* d, QWidget* owner) {
            if (auto* chart = qobject_cast<Form_QcChart*>(d)) {
                d->show();
                charts_seen.push_back(chart->qc());
                chart_series = static_cast<int>(chart->chart_view->chart()->series().size());
                chart_summary = chart->lbl_Summary->text();
                chart->cmd_Close_Click();
                chart_closed = !chart->isVisible();
                return;
            }
            (void)owner;
            on_modal(d);
        });
    }

    // Writes standard.csv: n passed readings alternating around centre by +-spread, an hour apart,
    // ending a day before the clock's now.
    void write_history(int n, double centre, double spread) {
        QString text = "Date,User,sJXROutput,StdLo,StdHi,Status,Bffr\r\n";
        const QDateTime start = platform::now().addDays(-1).addSecs(-3600LL * n);
        for (int i = 0; i < n; ++i) {
            const double v = centre + (i % 2 ? spread : -spread);
            text += platform::general_date_text(start.addSecs(3600LL * i)) + ",Tom Becker," +
                    QString::number(v) + ",730,770,PASSED,\r\n";
        }
        QFile f(folder + "standard.csv");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toLatin1());
    }

    // A reconnect with the reboot accepted makes the standard due again; it is then run.
    void run_standard_again() {
        connect_station();
        ASSERT_TRUE(station().is_online());
        ASSERT_FALSE(station().standard_passed());
        dialogs.clear();
        pass_standard(tile);
    }

    // The value of the last standard written to the log.
    double last_logged_standard() {
        const auto h = instrument::qc::load_standard_history(folder + "standard.csv");
        return h.readings.empty() ? -1 : h.readings.back().reading;
    }

    std::vector<instrument::qc::StandardQc> charts_seen;
    int chart_series = 0;
    QString chart_summary;
    bool chart_closed = false;
};

TEST_F(StandardQcTest, RuleBrokenByAPassedStandardIsWarnedBesideItsOutcome) {
    // The first standard establishes the value the simulated instrument reads.
    pass_standard(tile);
    const double v = last_logged_standard();
    ASSERT_GT(v, 0);
    EXPECT_FALSE(station().lbl_QcWarning->isVisible()) << "no limits from a single reading";

    // A tight history 8 PQ below: the next standard, still within STD_LO/STD_HI, is far beyond
    // 3 SD of it.
    write_history(40, v - 8, 0.5);
    ASSERT_NO_FATAL_FAILURE(run_standard_again());
    EXPECT_TRUE(station().standard_passed()) << "the warning never changes the outcome";
    ASSERT_TRUE(station().lbl_QcWarning->isVisible());
    EXPECT_TRUE(station().lbl_QcWarning->text().startsWith("QC WARNING: Westgard 1-3s"))
        << station().lbl_QcWarning->text().toStdString();
    EXPECT_TRUE(station().lbl_JXRResult->text().startsWith("STD* "));

    // The next reading takes the warning away with the old outcome.
    holder(jxrsim::Content::Sample, 150);
    rack().lbl_sample_Click(static_cast<int16_t>(tile));
    EXPECT_TRUE(station().lbl_QcWarning->isVisible()) << "selecting a sample starts nothing";
    then_no();  // no rerun
    then_no();  // not the next sample now
    station().img_Start_Click(0);
    EXPECT_FALSE(station().lbl_QcWarning->isVisible());
    ASSERT_TRUE(run_reading());
}

TEST_F(StandardQcTest, StandardInControlGivesNoWarning) {
    pass_standard(tile);
    const double v = last_logged_standard();
    write_history(40, v, 6);
    ASSERT_NO_FATAL_FAILURE(run_standard_again());
    EXPECT_FALSE(station().lbl_QcWarning->isVisible()) << station().lbl_QcWarning->text().toStdString();
}

TEST_F(StandardQcTest, ChartFromTheInstrumentWindowShowsTheNewStandardLast) {
    write_history(25, 750, 4);
    pass_standard(tile);
    const double v = last_logged_standard();

    emit station().cmd_QcChart->clicked();
    ASSERT_EQ(charts_seen.size(), 1u);
    const auto& qc = charts_seen.front();
    ASSERT_EQ(qc.readings.size(), 26u);
    EXPECT_DOUBLE_EQ(qc.readings.back().reading, v);
    EXPECT_EQ(qc.readings.back().when.date(), platform::now().date());
    ASSERT_TRUE(qc.limits);
    // Readings, three point kinds, STD_LO/HI, the mean and six SD lines.
    EXPECT_EQ(chart_series, 1 + 3 + 2 + 1 + 6);
    EXPECT_TRUE(chart_summary.startsWith("Mean ")) << chart_summary.toStdString();
    EXPECT_TRUE(chart_closed);
}

TEST_F(StandardQcTest, ChartOfAStationWithoutStandardsSaysSo) {
    emit station().cmd_QcChart->clicked();
    ASSERT_EQ(charts_seen.size(), 1u);
    EXPECT_TRUE(charts_seen.front().readings.empty());
    EXPECT_EQ(chart_summary, "No standard has been run at this station yet.");
}

}  // namespace
}  // namespace stationtest
