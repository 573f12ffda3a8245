// The rack screen on the demo laboratory database: start-up, navigation with acquisition and
// release, racks held elsewhere, the priority filter, opening samples, the next ready sample,
// the save question, exit, and a rack that cannot be loaded.
#include <gtest/gtest.h>

#include <QTest>

#include "data/db_access.h"
#include "labdb/admin.h"
#include "labdb/faults.h"
#include "racks/rack_grid.h"
#include "racks/rack_pictures.h"
#include "racks/rack_screen_fixture.h"

using racktest::image_of;

namespace {

constexpr const char* kSaveQuestion =
    "One or more records have been modified.  Do you want to save the results?";

class RackScreenTest : public racktest::ScreenFixture<EmbeddedLabDbFixture> {
  protected:
    // Holder of a rack in the database: employee number, or -1 when nobody holds it.
    int64_t holder(const std::string& rack) {
        for (const auto& r : labdb::admin::list_racks(path.toStdString())) {
            if (r.rack_desc == rack) return r.holder_emp.value_or(-1);
        }
        ADD_FAILURE() << "no rack " << rack;
        return -2;
    }
    std::string holder_station(const std::string& rack) {
        for (const auto& r : labdb::admin::list_racks(path.toStdString())) {
            if (r.rack_desc == rack) return r.holder_station;
        }
        return {};
    }
    static QString wo(int position) { return QString("0731%1").arg(position, 4, 10, QChar('0')); }
    bool shown(QWidget* w) { return w->isVisibleTo(w->parentWidget()); }
    int journal_count(const QString& entry) { return static_cast<int>(journal.count(entry)); }
    QString header_status() { return forms().Header().lbl_Status->text(); }
};

// ---- Start-up ----------------------------------------------------------------------------------

TEST_F(RackScreenTest, StartUpLoadsAndAcquiresTheFirstOutstandingRack) {
    Form_Rack& s = screen();

    // The NEXT rack, chosen by the dialog on its own one second after it opened.
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_EQ(searches[0].action, "NEXT");
    EXPECT_TRUE(searches[0].automatic);
    EXPECT_EQ(searches[0].status, "IDLE");
    EXPECT_EQ(searches[0].racks, (QStringList{"PQ-0101", "PQ-0102", "PQ-0103", "PQ-0105"}));

    const Rack& rack = the_Rack();
    EXPECT_EQ(rack.Rack_Desc, "PQ-0101");
    EXPECT_EQ(rack.Rack_id, "1");
    EXPECT_EQ(rack.Curr_User.to_text(), "1001");
    EXPECT_EQ(holder("PQ-0101"), kTechnician);
    EXPECT_EQ(holder_station("PQ-0101"), "JXR");
    EXPECT_FALSE(s.rack_held_elsewhere());

    // The station is set up before the rack is fetched, and told when it is there.
    const QStringList expected{"Form_Load", "Init",         "User_Login",
                               "Nav_Start", "Rack_OnClick", "Nav_End"};
    EXPECT_EQ(journal.mid(0, expected.size()), expected);

    EXPECT_EQ(s.lbl_rackDesc->text(), "PQ-0101");
    EXPECT_EQ(s.lbl_rackDesc->toolTip(), "PQ-0101");
    EXPECT_EQ(s.lbl_RackDate->text(), "2025-03-10 08:01:00");  // the earliest receive time
    EXPECT_TRUE(shown(s.img_ptr));
    EXPECT_EQ(g().Current_Position, -1);
    EXPECT_FALSE(g().Results_Saved);
    EXPECT_EQ(g().Rack_Index, 0);

    // First of four racks: no PREV.
    EXPECT_FALSE(shown(s.bttn_Nav(0)));
    EXPECT_TRUE(shown(s.bttn_Nav(1)));
    EXPECT_TRUE(shown(s.bttn_Nav(2)));

    // The station window and the header come up with the rack screen; the status line is clear.
    EXPECT_TRUE(station->isVisible());
    EXPECT_TRUE(forms().Header().isVisible());
    EXPECT_EQ(header_status(), "");
}

TEST_F(RackScreenTest, StartUpDrawsTwentyTilesWithCaptionsAndColours) {
    Form_Rack& s = screen();
    using namespace rackgrid;
    // PQ-0101: 1-8 ready first runs, 9 rush, 10 critical, 11 urgent, 12 and 13 retests (runs 2
    // and 3), 14-16 and 18 done, 17 pending (done), 19 with a picture request, 20 ready.
    const std::map<int, QColor> ready_borders = {
        {9, kRush}, {10, kCritical}, {11, kUrgent}, {12, kRerun}, {13, kRerun}};
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        const int position = i + 1;
        const bool done = position >= 14 && position <= 18;
        EXPECT_EQ(s.lbl_sample(i)->text(), "\r\n" + wo(position));
        EXPECT_EQ(s.lbl_sample(i)->Tag, done ? "DONE" : "READY");
        EXPECT_TRUE(shown(s.lbl_sample(i)));
        EXPECT_EQ(s.shp_sample(i)->FillColor, kTileDefault);
        EXPECT_TRUE(s.shp_sample(i)->FillSolid);
        QColor border = kFirstRun;
        if (done) border = kDone;
        if (ready_borders.count(position)) border = ready_borders.at(position);
        EXPECT_EQ(s.shp_sample(i)->BorderColor, border);
        EXPECT_EQ(s.lbl_sample(i)->palette().color(QPalette::WindowText),
                  done ? kDone : QColor(Qt::white));
        // A JXR station never shows the view markers, not even for a picture request.
        EXPECT_FALSE(shown(s.img_sample_status_screen(i)));
        EXPECT_FALSE(shown(s.img_sample_status_water(i)));
        EXPECT_FALSE(shown(s.img_sample_status_picture(i)));
    }
    const QFont f = s.lbl_sample(0)->font();
    EXPECT_EQ(f.family(), "Arial");
    EXPECT_TRUE(f.bold());
    EXPECT_EQ(f.pointSize(), 12);
    EXPECT_EQ(s.shp_sample(0)->BorderWidth, 10);
}

TEST_F(RackScreenTest, GeometryAfterTheStationsLayout) {
    Form_Rack& s = screen();
    const double tpp = shell::screen_twips_per_pixel();
    EXPECT_EQ(s.rack_width, static_cast<int16_t>(115 * tpp));
    EXPECT_EQ(s.rack_height, static_cast<int16_t>(90 * tpp));
    // The instrument station lays the panel out again below the priority buttons.
    const double offset = 1.5 * shell::twips_height(s.img_Priority);
    s.Resize_Rack(0, static_cast<int16_t>(offset));
    const shell::TwipsRect frame = shell::twips_geometry(s.shp_holder(0));
    const shell::TwipsRect panel = shell::twips_geometry(s.shp_rackPanel);
    EXPECT_EQ(frame.width, 535 * tpp);
    EXPECT_EQ(frame.height, 540 * tpp);
    EXPECT_EQ(panel.width, 545 * tpp);
    EXPECT_EQ(panel.height, 623 * tpp);
    EXPECT_EQ(panel.top, static_cast<int16_t>(offset));
    EXPECT_EQ(g().Rack_Right, static_cast<int16_t>(panel.left + panel.width + 45 * tpp));
    // Tiles inside the frame with 15-pixel gaps; tile 3 top right, tile 19 bottom right.
    const shell::TwipsRect t0 = shell::twips_geometry(s.shp_sample(0));
    const shell::TwipsRect t3 = shell::twips_geometry(s.shp_sample(3));
    const shell::TwipsRect t19 = shell::twips_geometry(s.shp_sample(19));
    EXPECT_EQ(t0.left, frame.left + 15 * tpp);
    EXPECT_EQ(t0.top, frame.top + 15 * tpp);
    EXPECT_EQ(t3.top, t0.top);
    EXPECT_EQ(t19.left, t3.left);
    EXPECT_EQ(t19.top + t19.height + 15 * tpp, frame.top + frame.height);
    // The priority buttons above the panel, the date in its bottom right corner.
    EXPECT_EQ(shell::twips_top(s.img_Priority),
              panel.top - 1.25 * shell::twips_height(s.img_Priority));
    EXPECT_GE(shell::twips_top(s.img_Priority), 0);
    const shell::TwipsRect date = shell::twips_geometry(s.lbl_RackDate);
    EXPECT_EQ(date.left + date.width, panel.left + panel.width - 5 * tpp);
    EXPECT_EQ(date.top + date.height, panel.top + panel.height);
    // Navigation right-aligned over the frame, inside the panel.
    const shell::TwipsRect find = shell::twips_geometry(s.bttn_Nav(2));
    EXPECT_LE(find.left + find.width, frame.left + frame.width);
    EXPECT_GE(find.top, panel.top);
    EXPECT_LE(find.top + find.height, frame.top);
}

// ---- Navigation --------------------------------------------------------------------------------

TEST_F(RackScreenTest, NextPrevAndFindReleaseTheOldRackAndAcquireTheNew) {
    Form_Rack& s = screen();
    s.Show();

    QTest::mouseClick(s.bttn_Nav(1), Qt::LeftButton);  // NEXT
    EXPECT_EQ(searches.back().action, "NEXT");
    EXPECT_TRUE(searches.back().automatic);
    EXPECT_EQ(the_Rack().Rack_Desc, "PQ-0102");
    EXPECT_EQ(holder("PQ-0101"), -1);
    EXPECT_EQ(holder("PQ-0102"), kTechnician);
    EXPECT_EQ(s.lbl_sample(0)->text(), "\r\n07310021");
    // Second of four: all three buttons.
    EXPECT_TRUE(shown(s.bttn_Nav(0)) && shown(s.bttn_Nav(1)) && shown(s.bttn_Nav(2)));
    EXPECT_EQ(g().Rack_Index, 1);

    QTest::mouseClick(s.bttn_Nav(0), Qt::LeftButton);  // PREV
    EXPECT_EQ(searches.back().action, "PREV");
    EXPECT_EQ(the_Rack().Rack_Desc, "PQ-0101");
    EXPECT_EQ(holder("PQ-0102"), -1);
    EXPECT_EQ(holder("PQ-0101"), kTechnician);

    then_pick("PQ-0105");
    QTest::mouseClick(s.bttn_Nav(2), Qt::LeftButton);  // FIND
    EXPECT_EQ(searches.back().action, "FIND");
    EXPECT_FALSE(searches.back().automatic);
    EXPECT_EQ(searches.back().width, 9435);
    EXPECT_EQ(searches.back().height, 5625);
    EXPECT_EQ(the_Rack().Rack_Desc, "PQ-0105");
    EXPECT_EQ(holder("PQ-0101"), -1);
    EXPECT_EQ(holder("PQ-0105"), kTechnician);
    // Last of four: no NEXT.
    EXPECT_TRUE(shown(s.bttn_Nav(0)));
    EXPECT_FALSE(shown(s.bttn_Nav(1)));
    EXPECT_TRUE(shown(s.bttn_Nav(2)));

    EXPECT_EQ(journal_count("Nav_Start"), 4);
    EXPECT_EQ(journal_count("Nav_End"), 4);
    EXPECT_EQ(header_status(), "");
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join("\n").toStdString();
}

TEST_F(RackScreenTest, NavigationReleasesTheRackEvenWhenNothingIsChosen) {
    Form_Rack& s = screen();
    clock.advance_seconds(30);
    g().Station_Status = "ACTIVE";
    then([](QWidget* w) {
        auto* search = qobject_cast<Form_Search*>(w);
        ASSERT_NE(search, nullptr);
        QTest::mouseClick(search->lbl_exit, Qt::LeftButton);
    });
    s.bttn_Nav_Click(2);
    EXPECT_EQ(holder("PQ-0101"), -1);
    // The old rack stays on the screen.
    EXPECT_EQ(s.lbl_rackDesc->text(), "PQ-0101");
    EXPECT_EQ(s.lbl_sample(0)->text(), "\r\n07310001");
    EXPECT_EQ(searches.back().status, "IDLE");
    EXPECT_EQ(g().Station_Status, "ACTIVE");  // back as the dialog found it
    EXPECT_EQ(g().Last_Activity, clock.now());
    EXPECT_EQ(journal.last(), "Nav_End");
}

TEST_F(RackScreenTest, ARackHeldByAnotherStationShowsItsHolder) {
    // Another technician at another station has the first rack.
    ResultSet r = DB_Query(
        "exec labrack.dbo.rack_acquisition_upd @rack_id = 1, @emp_num = 1002, @station = "
        "'JXR-2', @action = 'GET'",
        true);
    r.close();
    ASSERT_EQ(holder("PQ-0101"), kColleague);

    Form_Rack& s = screen();
    const Rack& rack = the_Rack();
    EXPECT_EQ(rack.Rack_Desc, "PQ-0101");
    EXPECT_EQ(rack.Curr_User.to_text(), "1002");
    EXPECT_EQ(rack.Curr_Station, "JXR-2");
    EXPECT_EQ(holder("PQ-0101"), kColleague);  // not taken over
    EXPECT_TRUE(s.rack_held_elsewhere());
    EXPECT_TRUE(shown(s.lbl_RackStatus));
    EXPECT_TRUE(s.lbl_RackStatus->text().startsWith("IN USE BY"))
        << s.lbl_RackStatus->text().toStdString();
    EXPECT_TRUE(s.lbl_RackStatus->text().contains("JXR-2"));
    // Still there after the station's second layout and after a tile is opened.
    s.Resize_Rack(0, 990);
    s.lbl_sample_Click(13);  // a done sample: the station refuses it
    EXPECT_TRUE(shown(s.lbl_RackStatus));
    EXPECT_TRUE(s.lbl_RackStatus->text().startsWith("IN USE BY"));

    s.bttn_Nav_Click(1);  // the release is refused, the next rack is ours
    EXPECT_EQ(holder("PQ-0101"), kColleague);
    EXPECT_EQ(the_Rack().Rack_Desc, "PQ-0102");
    EXPECT_EQ(holder("PQ-0102"), kTechnician);
    EXPECT_FALSE(s.rack_held_elsewhere());
    EXPECT_FALSE(shown(s.lbl_RackStatus));
}

// ---- Priority filter ---------------------------------------------------------------------------

TEST_F(RackScreenTest, PriorityButtonsFillTheSlotsInTheDatabasesOrder) {
    Form_Rack& s = screen();
    EXPECT_TRUE(shown(s.img_Priority));
    // The demo database answers RETEST, RUSH, URGENT, CRITICAL.
    shell::PictureBox* order[] = {s.img_retest, s.img_rush, s.img_urgent, s.img_critical};
    shell::PictureBox* idle[] = {s.img_retest_idle, s.img_rush_idle, s.img_urgent_idle,
                                 s.img_critical_idle};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(shown(order[k]));
        EXPECT_EQ(shell::twips_left(order[k]), s.Priority_Left[static_cast<size_t>(k)]);
        EXPECT_EQ(image_of(order[k]->pixmap()), image_of(idle[k]->pixmap()));
    }
    EXPECT_LT(s.Priority_Left[0], s.Priority_Left[1]);
    EXPECT_EQ(s.Curr_Priority_Img, s.img_Priority);
}

TEST_F(RackScreenTest, PriorityFilterWithMatchingRacks) {
    Form_Rack& s = screen();
    s.Show();

    then_pick("PQ-0102");
    QTest::mouseClick(s.img_rush, Qt::LeftButton);
    ASSERT_EQ(searches.size(), 2u);
    EXPECT_EQ(searches.back().action, "FIND");
    EXPECT_EQ(searches.back().priority_filter, "RUSH");
    EXPECT_EQ(searches.back().racks, (QStringList{"PQ-0101", "PQ-0102"}));
    EXPECT_EQ(g().Priority_Filter, "RUSH");
    EXPECT_TRUE(g().Records_Found);
    EXPECT_EQ(the_Rack().Rack_Desc, "PQ-0102");
    EXPECT_EQ(holder("PQ-0101"), -1);
    EXPECT_EQ(holder("PQ-0102"), kTechnician);
    EXPECT_EQ(image_of(s.img_rush->pixmap()), image_of(s.img_rush_on->pixmap()));
    EXPECT_EQ(s.Curr_Priority_Img, s.img_rush);

    then_pick("PQ-0103");
    QTest::mouseClick(s.img_urgent, Qt::LeftButton);
    EXPECT_EQ(searches.back().racks, (QStringList{"PQ-0101", "PQ-0103", "PQ-0105"}));
    EXPECT_EQ(g().Priority_Filter, "URGENT");
    EXPECT_EQ(the_Rack().Rack_Desc, "PQ-0103");
    EXPECT_EQ(image_of(s.img_urgent->pixmap()), image_of(s.img_urgent_on->pixmap()));
    EXPECT_EQ(image_of(s.img_rush->pixmap()), image_of(s.img_rush_idle->pixmap()));

    // All priorities: the filter goes, every button is idle, the PREV rack is fetched.
    clock.advance_seconds(5);
    QTest::mouseClick(s.img_Priority, Qt::LeftButton);
    EXPECT_EQ(g().Priority_Filter, "");
    EXPECT_EQ(searches.back().action, "PREV");
    EXPECT_EQ(searches.back().priority_filter, "");
    EXPECT_EQ(image_of(s.img_urgent->pixmap()), image_of(s.img_urgent_idle->pixmap()));
    // PQ-0103 is third of all four racks: PREV gives the second.
    EXPECT_EQ(the_Rack().Rack_Desc, "PQ-0102");
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join("\n").toStdString();
}

TEST_F(RackScreenTest, PriorityFilterWithoutMatchingRacksKeepsEverything) {
    Form_Rack& s = screen();
    g().Priority_Filter = "NONE SUCH";  // a filter under which no rack is outstanding
    const size_t dialogs = searches.size();
    clock.advance_seconds(10);
    s.img_critical_Click();
    EXPECT_EQ(alerts, QStringList{"No records found!"});
    EXPECT_FALSE(g().Records_Found);
    EXPECT_EQ(g().Priority_Filter, "NONE SUCH");
    EXPECT_EQ(searches.size(), dialogs);
    EXPECT_EQ(image_of(s.img_critical->pixmap()), image_of(s.img_critical_idle->pixmap()));
    EXPECT_EQ(s.Curr_Priority_Img, s.img_Priority);
    EXPECT_EQ(g().Last_Activity, clock.now());
    EXPECT_EQ(the_Rack().Rack_Desc, "PQ-0101");
    EXPECT_EQ(holder("PQ-0101"), kTechnician);
}

// ---- Samples -----------------------------------------------------------------------------------

TEST_F(RackScreenTest, ATileClickHandsTheSampleToTheStationAndOnlyAnAcceptedOneIsCurrent) {
    Form_Rack& s = screen();
    s.Show();
    Set_Status("ready");

    QTest::mouseClick(s.lbl_sample(0), Qt::LeftButton);
    EXPECT_TRUE(journal.contains("Process_Sample(0,07310001,READY)"));
    EXPECT_EQ(journal.indexOf("Quick_Hide"),
              journal.indexOf("Process_Sample(0,07310001,READY)") - 1);
    EXPECT_EQ(journal.last(), "Quick_Show(0)");
    EXPECT_EQ(g().Current_Position, 0);
    EXPECT_EQ(g().Edited_Sample, "07310001");
    EXPECT_EQ(g().Current_Sample, "07310001");
    EXPECT_EQ(g().Current_LabId, "07310001");
    EXPECT_EQ(g().Run_Type, "SAMPLE");
    EXPECT_FALSE(the_Rack().Pos(1).isSaved);
    // Highlighted: white tile, dark text, the save button waiting.
    EXPECT_EQ(s.shp_sample(0)->FillColor, QColor(Qt::white));
    EXPECT_EQ(g().Saved_Tile_Color, rackgrid::kTileDefault);
    EXPECT_EQ(s.lbl_sample(0)->palette().color(QPalette::WindowText), g().Palette[2]);
    EXPECT_EQ(s.lbl_Result(0)->palette().color(QPalette::WindowText), g().Palette[2]);
    EXPECT_EQ(image_of(s.img_save->pixmap()), image_of(s.img_save_on->pixmap()));
    EXPECT_EQ(header_status(), "ready");  // the status line comes back

    // A done sample is refused: nothing is current and the previous tile is no longer lit.
    QTest::mouseClick(s.lbl_sample(13), Qt::LeftButton);
    EXPECT_TRUE(journal.contains("Process_Sample(13,07310014,DONE)"));
    EXPECT_FALSE(journal.contains("Quick_Show(13)"));
    EXPECT_EQ(g().Current_Position, -1);
    EXPECT_EQ(g().Edited_Sample, "");
    EXPECT_EQ(g().Current_Sample, "");
    EXPECT_EQ(g().Current_LabId, "");
    EXPECT_EQ(s.shp_sample(0)->FillColor, rackgrid::kTileDefault);
    EXPECT_EQ(s.lbl_sample(0)->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(s.lbl_Info(0)->palette().color(QPalette::WindowText), g().clr_Gold);

    // A ready sample the station refuses is not current either.
    station->decide = [](int16_t, const QString&, const QString&) { return false; };
    QTest::mouseClick(s.lbl_Info(2), Qt::LeftButton);  // the top line opens its tile too
    EXPECT_TRUE(journal.contains("Process_Sample(2,07310003,READY)"));
    EXPECT_EQ(g().Current_Position, -1);
    EXPECT_EQ(s.shp_sample(2)->FillColor, rackgrid::kTileDefault);

    // RUN_sample is a click on the tile.
    station->decide = [](int16_t, const QString&, const QString&) { return true; };
    s.RUN_sample(5);
    EXPECT_EQ(journal.last(), "Quick_Show(5)");
    EXPECT_EQ(g().Current_Position, 5);
    EXPECT_EQ(g().Current_LabId, "07310006");
}

TEST_F(RackScreenTest, DoneTilesWhileASampleIsOpen) {
    Form_Rack& s = screen();
    s.lbl_sample_Click(0);
    ASSERT_EQ(g().Current_Position, 0);
    // Done at load: the panel's blue while a sample is open.
    s.Init_Rack_Position(13);
    EXPECT_EQ(s.shp_sample(13)->BorderColor, rackgrid::kDoneUnchanged);
    EXPECT_EQ(s.lbl_sample(13)->palette().color(QPalette::WindowText), rackgrid::kDoneUnchanged);
    // Done since: grey, with grey texts; the result text written by the station stays.
    the_Rack().Pos(2).Status = "DONE";
    s.lbl_Result(1)->setText("512");
    s.Init_Rack_Position(1);
    EXPECT_EQ(s.lbl_sample(1)->Tag, "DONE");
    EXPECT_EQ(s.shp_sample(1)->BorderColor, rackgrid::kDone);
    EXPECT_EQ(s.lbl_Result(1)->text(), "512");
    EXPECT_EQ(s.lbl_Result(1)->palette().color(QPalette::WindowText), rackgrid::kDone);
    EXPECT_EQ(s.lbl_Info(1)->palette().color(QPalette::WindowText), rackgrid::kDone);
    // Without a selection a loaded done tile is grey again.
    g().Current_Position = -1;
    s.Init_Rack_Position(13);
    EXPECT_EQ(s.shp_sample(13)->BorderColor, rackgrid::kDone);
    // Index 20 and beyond draws nothing.
    s.Init_Rack_Position(20);
    s.Init_Rack_Position(300);
}

TEST_F(RackScreenTest, EmptySlotsIgnoreClicks) {
    Form_Rack& s = screen();
    s.Show();
    then_pick("PQ-0103");  // samples at positions 3, 7, 12 and 18 only
    s.bttn_Nav_Click(2);
    ASSERT_EQ(the_Rack().Rack_Desc, "PQ-0103");
    for (int i : {0, 1, 3, 4, 19}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.lbl_sample(i)->Tag, "");
        EXPECT_FALSE(shown(s.lbl_sample(i)));
        EXPECT_EQ(s.lbl_Info(i)->text(), "");
        EXPECT_EQ(s.lbl_Result(i)->text(), "");
        EXPECT_EQ(s.shp_sample(i)->BorderColor, rackgrid::kTileDefault);
        EXPECT_EQ(s.shp_sample(i)->FillColor, rackgrid::kEmptyBackground);
    }
    EXPECT_EQ(s.lbl_sample(2)->Tag, "READY");

    s.lbl_sample_Click(2);
    ASSERT_EQ(g().Current_Position, 2);
    const qsizetype before = journal.size();
    QTest::mouseClick(s.lbl_Result(0), Qt::LeftButton);
    s.lbl_sample_Click(4);
    s.RUN_sample(19);
    EXPECT_EQ(journal.size(), before);  // the station hears nothing
    EXPECT_EQ(g().Current_Position, 2);
    EXPECT_EQ(s.shp_sample(2)->FillColor, QColor(Qt::white));
}

TEST_F(RackScreenTest, NextRackPositionFollowsTheTilesAsDrawn) {
    Form_Rack& s = screen();
    // PQ-0101: ready tiles 0-12, 18 and 19.
    EXPECT_EQ(s.Get_Next_Rack_Position(12), 18);
    EXPECT_EQ(s.Get_Next_Rack_Position(13), 18);
    EXPECT_EQ(s.Get_Next_Rack_Position(19), 0);
    EXPECT_EQ(s.Get_Next_Rack_Position(4), 5);
    EXPECT_EQ(s.Get_Next_Rack_Position(-1), -1);
    // A sample the station finished and redrew is passed over.
    the_Rack().Pos(19).Status = "DONE";
    s.Init_Rack_Position(18);
    EXPECT_EQ(s.Get_Next_Rack_Position(13), 19);
    // The position alone does not count until the tile is redrawn.
    the_Rack().Pos(20).Status = "DONE";
    EXPECT_EQ(s.Get_Next_Rack_Position(13), 19);
}

// ---- Saving and leaving ------------------------------------------------------------------------

TEST_F(RackScreenTest, TheSaveQuestionOnlyWhileAnEditedSampleIsUnsaved) {
    Form_Rack& s = screen();
    s.lbl_sample_Click(0);
    ASSERT_TRUE(g().Results_Saved);  // the station took the sample: nothing to ask
    s.bttn_Nav_Click(1);
    EXPECT_TRUE(questions.isEmpty());
    // With everything saved, NEXT starts again from the top of the list.
    EXPECT_EQ(the_Rack().Rack_Desc, "PQ-0101");
    EXPECT_EQ(holder("PQ-0101"), kTechnician);

    // An edit the station has not saved: Exit stays, the rack has been released all the same.
    s.lbl_sample_Click(0);
    g().Results_Saved = false;
    const size_t dialogs = searches.size();
    QString status_during;
    then([&status_during](QWidget* w) {
        status_during = forms().Header().lbl_Status->text();
        QTest::mouseClick(qobject_cast<Form_AlertYesNo*>(w)->lbl_exit, Qt::LeftButton);
    });
    s.bttn_Nav_Click(1);
    EXPECT_EQ(questions, QStringList{kSaveQuestion});
    EXPECT_EQ(status_during, "save edited results?");
    EXPECT_EQ(searches.size(), dialogs);
    EXPECT_EQ(the_Rack().Rack_Desc, "PQ-0101");
    EXPECT_EQ(holder("PQ-0101"), -1);
    EXPECT_EQ(header_status(), "");

    // No goes on (nothing is saved here).
    then_answer(kAnswerNo);
    s.bttn_Nav_Click(1);
    EXPECT_EQ(questions.size(), 2);
    EXPECT_EQ(searches.size(), dialogs + 1);
    EXPECT_EQ(the_Rack().Rack_Desc, "PQ-0102");
    EXPECT_EQ(holder("PQ-0102"), kTechnician);

    // Exit: the question's exit button keeps the technician (and the rack).
    s.lbl_sample_Click(2);
    g().Results_Saved = false;
    then_answer(kAnswerExit);
    s.Show();
    QTest::mouseClick(s.lbl_exit, Qt::LeftButton);
    EXPECT_TRUE(exit_codes.empty());
    EXPECT_EQ(holder("PQ-0102"), kTechnician);
    then_answer(kAnswerYes);
    s.lbl_exit_Click();
    EXPECT_EQ(exit_codes, std::vector<int>{0});
    EXPECT_EQ(holder("PQ-0102"), -1);
}

TEST_F(RackScreenTest, ExitReleasesTheRackAndEndsTheProgram) {
    Form_Rack& s = screen();
    s.Show();
    ASSERT_EQ(holder("PQ-0101"), kTechnician);
    QTest::mouseClick(s.lbl_exit, Qt::LeftButton);  // the tap area over the exit button
    EXPECT_EQ(holder("PQ-0101"), -1);
    EXPECT_EQ(exit_codes, std::vector<int>{0});
    EXPECT_EQ(journal.last(), "Form_Unload");  // the station took its leave
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(RackScreenTest, ExitEndsTheProgramEvenWhenTheRackCannotBeReleased) {
    Form_Rack& s = screen();
    g().Conn_String = "LABDB=" + dir.filePath("missing/folder/lab.sqlite");
    s.img_Exit_Click();
    EXPECT_EQ(exit_codes, std::vector<int>{0});
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].startsWith("The rack PQ-0101 could not be released"))
        << alerts[0].toStdString();
    EXPECT_FALSE(alerts[0].contains("LABDB"));  // no connection string in a message
}

TEST_F(RackScreenTest, SaveButtonAsksTheStation) {
    Form_Rack& s = screen();
    s.img_save_Click();  // nothing open: nothing happens
    EXPECT_FALSE(journal.contains("Save_Results"));
    s.lbl_sample_Click(0);
    g().Results_Saved = false;
    s.img_save_Click();
    EXPECT_TRUE(journal.contains("Save_Results"));
    EXPECT_TRUE(journal.contains("AllSaved"));
    EXPECT_TRUE(g().Results_Saved);
    // The station reports not all saved: the button keeps its waiting look.
    EXPECT_EQ(image_of(s.img_save->pixmap()), image_of(s.img_save_on->pixmap()));
    s.Save_bttn_toggle(false);
    EXPECT_FALSE(shown(s.img_save));
}

TEST_F(RackScreenTest, ResetInterfaceEmptiesTheScreen) {
    Form_Rack& s = screen();
    s.Reset_Interface();
    EXPECT_EQ(the_Rack().Rack_Desc, "");
    EXPECT_EQ(the_Rack().Pos().Count(), 0);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(s.lbl_sample(i)->Tag, "");
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(shown(s.bttn_Nav(i)));
    EXPECT_FALSE(shown(s.img_Priority));
    EXPECT_FALSE(shown(s.img_rush));
    EXPECT_FALSE(shown(s.img_ptr));
    EXPECT_EQ(s.lbl_rackDesc->text(), "");
    EXPECT_EQ(s.lbl_RackDate->text(), "");
    EXPECT_TRUE(g().Results_Saved);
    EXPECT_EQ(journal.last(), "Rack_Refresh(0)");
    EXPECT_TRUE(s.Get_Next_Rack_Position(3) == 3);
}

// ---- A rack that cannot be loaded --------------------------------------------------------------

TEST_F(RackScreenTest, ARackThatCannotBeLoadedIsReportedAndTheScreenStaysUsable) {
    labdb::FaultRule rule;
    rule.pattern = "outstanding_rackTests";
    rule.kind = labdb::FaultKind::error;
    rule.number = 50000;
    rule.message = "rack table is being rebuilt";
    rule.remaining = 1;
    labdb::add_fault(path.toStdString(), rule);

    Form_Rack& s = screen();  // the load fails inside the start-up
    ASSERT_FALSE(alerts.isEmpty());
    EXPECT_TRUE(alerts.last().startsWith("The rack PQ-0101 could not be loaded"))
        << alerts.join("\n").toStdString();
    EXPECT_EQ(the_Rack().Rack_id, "");
    EXPECT_EQ(the_Rack().Pos().Count(), 20);
    EXPECT_EQ(holder("PQ-0101"), -1);  // nothing acquired
    for (int i = 0; i < 20; ++i) EXPECT_EQ(s.lbl_sample(i)->Tag, "");
    // The rest of the start-up ran: buttons, station window.
    EXPECT_TRUE(shown(s.bttn_Nav(1)));
    EXPECT_TRUE(shown(s.img_Priority));
    EXPECT_TRUE(station->isVisible());
    EXPECT_EQ(journal_count("Nav_End"), 1);

    s.bttn_Nav_Click(1);
    EXPECT_EQ(the_Rack().Rack_Desc, "PQ-0102");
    EXPECT_EQ(holder("PQ-0102"), kTechnician);
    EXPECT_EQ(s.lbl_sample(0)->Tag, "READY");
}

TEST_F(RackScreenTest, ADatabaseThatCannotBeReachedAtStartUpIsReported) {
    g().Conn_String = "LABDB=" + dir.filePath("missing/folder/lab.sqlite");
    Form_Rack& s = screen();
    ASSERT_FALSE(alerts.isEmpty());
    EXPECT_EQ(alerts[0], shell::kDatabaseUnreachable);
    EXPECT_EQ(the_Rack().Rack_Desc, "");
    // The rest of the start-up ran: the station and the header are up, the status line clear.
    EXPECT_TRUE(station->isVisible());
    EXPECT_TRUE(forms().Header().isVisible());
    EXPECT_EQ(journal_count("Nav_End"), 1);
    EXPECT_EQ(header_status(), "");

    // Once the database answers again, NEXT brings the first rack.
    g().Conn_String = "LABDB=" + path;
    s.bttn_Nav_Click(1);
    EXPECT_EQ(the_Rack().Rack_Desc, "PQ-0101");
    EXPECT_EQ(holder("PQ-0101"), kTechnician);
}

TEST_F(RackScreenTest, ADatabaseThatCannotBeReachedDuringNavigationIsReported) {
    Form_Rack& s = screen();
    s.Show();
    g().Conn_String = "LABDB=" + dir.filePath("missing/folder/lab.sqlite");
    QTest::mouseClick(s.bttn_Nav(1), Qt::LeftButton);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0], shell::kDatabaseUnreachable);
    EXPECT_EQ(header_status(), "");
    EXPECT_EQ(journal.last(), "Nav_End");
    EXPECT_EQ(s.lbl_rackDesc->text(), "PQ-0101");
}

}  // namespace

namespace {

TEST_F(RackScreenTest, PositionsBeyondTheTwentyTilesAreNamedAndAScanForOneIsAnswered) {
    labdb::admin::NewRack big;
    big.rack_desc = "PQ-0199";
    big.test_group = "PQ";
    big.samples = 24;
    labdb::admin::add_rack(path.toStdString(), big);

    Form_Rack& s = screen();
    s.Show();
    EXPECT_FALSE(shown(s.lbl_Hidden)) << "the first rack has twenty positions";
    then_pick("PQ-0199");
    QTest::mouseClick(s.bttn_Nav(2), Qt::LeftButton);  // FIND
    ASSERT_EQ(the_Rack().Rack_Desc, "PQ-0199");
    ASSERT_EQ(the_Rack().Pos().Count(), 24);
    ASSERT_TRUE(shown(s.lbl_Hidden));
    const QString wo24 = the_Rack().Pos(24).Sample_Desc.trimmed();
    EXPECT_TRUE(s.lbl_Hidden->text().startsWith("Positions 21-24 of this rack are not shown. "
                                                "Outstanding among them: 21 ("))
        << s.lbl_Hidden->text().toStdString();
    EXPECT_TRUE(s.lbl_Hidden->text().endsWith("24 (" + wo24 + ")."))
        << s.lbl_Hidden->text().toStdString();
    // Below the panel, inside the window.
    EXPECT_GE(s.lbl_Hidden->y(), s.shp_rackPanel->geometry().bottom());
    EXPECT_LE(s.lbl_Hidden->geometry().bottom(), s.height());

    // Back to a rack of twenty: the note goes.
    then_pick("PQ-0101");
    QTest::mouseClick(s.bttn_Nav(2), Qt::LeftButton);
    ASSERT_EQ(the_Rack().Rack_Desc, "PQ-0101");
    EXPECT_FALSE(shown(s.lbl_Hidden));

    // A sample found by the search beyond the tiles is named, not silently left unopened.
    then([wo24](QWidget* w) {
        auto* f = qobject_cast<Form_Search*>(w);
        ASSERT_NE(f, nullptr);
        f->txt_wo->setText(wo24);
        QTest::mouseClick(f->lbl_Go, Qt::LeftButton);
    });
    QTest::mouseClick(s.bttn_Nav(2), Qt::LeftButton);
    ASSERT_EQ(the_Rack().Rack_Desc, "PQ-0199");
    ASSERT_FALSE(alerts.isEmpty());
    EXPECT_EQ(alerts.last(), "Sample " + wo24 + " is at position 24 of rack PQ-0199, beyond the "
                             "20 positions this screen shows.");
}

}  // namespace
