// Drawing single tiles from positions held in memory: empty slots, view markers of screening
// stations, the selected-tile highlight, the screening border update, the rack name, and the
// priority buttons from a scripted reply.
#include <gtest/gtest.h>

#include "racks/rack_grid.h"
#include "racks/rack_screen_fixture.h"

using fakedb::Reply;
using platform::Variant;

namespace {

class TileTest : public racktest::ScreenFixture<RackFixture> {
  protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        Init_Colors();
        tiles = std::make_unique<Form_Rack>();
        // The rack size is stored in twips: 115 by 90 pixels times the screen's twips-per-pixel
        // factor. At 15 twips per pixel that is a width of 1725 and a height of 1350.
        tiles->rack_width = static_cast<int16_t>(115 * shell::screen_twips_per_pixel());
        tiles->rack_height = static_cast<int16_t>(90 * shell::screen_twips_per_pixel());
        the_Rack().Rack_Desc = "PQ-7";
    }
    void TearDown() override {
        // The form is released before the base TearDown, so it is destroyed while the fixture's
        // rack, employee and global state still exist.
        tiles.reset();
        ScreenFixture::TearDown();
    }

    // Appends one position whose Pos equals the count before the add, so the first call makes
    // position 0 and the second position 1. An empty status makes an empty slot: no priority, run
    // number 0 and no target weight. Any other status gets priority NORMAL, run 1 and target
    // weight "0.50". Init_Status starts equal to Status, so the position begins unchanged.
    RackPositions& add(const QString& status, const QString& work_order, bool picture = false) {
        auto p = std::make_shared<RackPositions>();
        p->Pos = static_cast<int16_t>(the_Rack().Pos().Count());
        p->Status = p->Init_Status = status;
        p->Sample_Desc = work_order;
        p->Priority = status.isEmpty() ? QString() : QString("NORMAL");
        p->Run_no = status.isEmpty() ? 0 : 1;
        p->TargetWeight = status.isEmpty() ? QString() : QString("0.50");
        p->doPicture = picture;
        the_Rack().Pos().Add(p);
        return *p;
    }
    // Visibility is judged relative to the form, so the answer does not depend on whether the
    // form's own window is shown.
    bool shown(QWidget* w) { return w->isVisibleTo(tiles.get()); }

    std::unique_ptr<Form_Rack> tiles;
};

TEST_F(TileTest, AnEmptySlot) {
    add("READY", "07310001");
    add("", "");
    // Stale text is put in first so the test proves that drawing an empty slot clears the labels
    // rather than leaving them alone.
    tiles->lbl_Info(1)->setText("old");
    tiles->lbl_Result(1)->setText("old");
    tiles->Init_Rack_Position(1);
    EXPECT_EQ(tiles->lbl_sample(1)->Tag, "");
    EXPECT_FALSE(shown(tiles->lbl_sample(1)));
    EXPECT_EQ(tiles->lbl_Info(1)->text(), "");
    EXPECT_EQ(tiles->lbl_Result(1)->text(), "");
    EXPECT_EQ(tiles->shp_sample(1)->BorderColor, rackgrid::kTileDefault);
    EXPECT_EQ(tiles->shp_sample(1)->FillColor, rackgrid::kEmptyBackground);
    EXPECT_FALSE(shown(tiles->img_sample_status_screen(1)));

    // A tile past the rack's positions is drawn as an empty slot too.
    tiles->Init_Rack_Position(7);
    // Index 7 lies beyond the two positions added, yet it is drawn like the empty slot at index 1
    // and does not throw.
    EXPECT_EQ(tiles->lbl_sample(7)->Tag, "");
    EXPECT_EQ(tiles->shp_sample(7)->FillColor, rackgrid::kEmptyBackground);

    // Position 0 was added with status READY and run number 1. Its tag takes the status, the info
    // label shows the target weight "0.50", and the border is kFirstRun.
    tiles->Init_Rack_Position(0);
    EXPECT_EQ(tiles->lbl_sample(0)->Tag, "READY");
    EXPECT_EQ(tiles->lbl_Info(0)->text(), "0.50");
    EXPECT_EQ(tiles->shp_sample(0)->BorderColor, rackgrid::kFirstRun);
    // A negative index is no tile.
    EXPECT_THROW(tiles->Init_Rack_Position(-1), platform::RuntimeError);
}

TEST_F(TileTest, ViewMarkersOnlyAtScreeningStations) {
    add("READY", "07310001", false);
    add("DONE", "07310002", true);
    struct Case {
        const char* station;
        bool markers;
    };
    // The station match is exact: "visual" in lower case shows no markers while "VISUAL" does, and
    // JXR shows none.
    for (const Case c : {Case{"JXR", false}, Case{"VISUAL", true}, Case{"SCREENING", true},
                         Case{"SPAT", true}, Case{"SCREEN", true}, Case{"visual", false}}) {
        SCOPED_TRACE(c.station);
        the_Employee().Station = c.station;
        for (int i = 0; i < 2; ++i) {
            // The markers are hidden before each draw, so a marker left visible by an earlier
            // station cannot make a case pass.
            tiles->img_sample_status_screen(i)->hide();
            tiles->img_sample_status_water(i)->hide();
            tiles->img_sample_status_picture(i)->hide();
            tiles->Init_Rack_Position(static_cast<int16_t>(i));
        }
        EXPECT_EQ(shown(tiles->img_sample_status_screen(0)), c.markers);
        EXPECT_EQ(shown(tiles->img_sample_status_water(0)), c.markers);
        // Position 0 was added with picture false, so its picture marker stays hidden even where
        // the other markers show.
        EXPECT_FALSE(shown(tiles->img_sample_status_picture(0)));  // no picture asked for
        EXPECT_EQ(shown(tiles->img_sample_status_picture(1)), c.markers);
        if (c.markers) {
            // The marker tags carry the status in lower case: READY gives "ready" and DONE gives
            // "done".
            EXPECT_EQ(tiles->img_sample_status_screen(0)->Tag, "ready");
            EXPECT_EQ(tiles->img_sample_status_water(1)->Tag, "done");
            EXPECT_FALSE(tiles->img_sample_status_screen(1)->pixmap().isNull());
            // The ready and done looks differ.
            EXPECT_NE(racktest::image_of(tiles->img_sample_status_screen(0)->pixmap()),
                      racktest::image_of(tiles->img_sample_status_screen(1)->pixmap()));
        }
    }
    // A slot without a work order hides the markers at every station.
    the_Employee().Station = "VISUAL";
    // Pos(1) is the position drawn on tile 0, because the accessor counts from one while tile
    // indices count from zero; the border test below relies on the same mapping. Tile 1's position
    // was not touched, yet tile 0 loses its markers.
    the_Rack().Pos(1).Sample_Desc = "";
    tiles->Init_Rack_Position(0);
    EXPECT_FALSE(shown(tiles->img_sample_status_screen(0)));
    EXPECT_FALSE(shown(tiles->img_sample_status_picture(0)));
}

// Reading the cases, SCREENING needs all three views done. VISUAL accepts screen and picture done
// even with water ready, but fails when screen is ready. SPAT accepts water done alone and fails
// when water is ready. JXR never counts as complete.
TEST_F(TileTest, ScreeningBorderFollowsTheCompletedViews) {
    add("READY", "07310001", true);
    // With RUSH priority on the only position, an incomplete set of views leaves the border at
    // kRush.
    the_Rack().Pos(1).Priority = "RUSH";
    struct Case {
        const char* station;
        const char* screen;
        const char* water;
        const char* picture;
        bool complete;
    };
    const Case cases[] = {
        {"SCREENING", "done", "done", "done", true}, {"SCREENING", "done", "ready", "done", false},
        {"VISUAL", "done", "ready", "done", true},   {"VISUAL", "ready", "done", "done", false},
        {"SPAT", "ready", "done", "ready", true},    {"SPAT", "done", "ready", "done", false},
        {"JXR", "done", "done", "done", false},
    };
    // lbl_status_update works on the selected tile only, so tile 0 is selected before the loop.
    g().Current_Position = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.station) + c.screen + c.water + c.picture);
        the_Employee().Station = c.station;
        // The view tags are set directly instead of by drawing, so each case controls the three
        // view states exactly.
        tiles->img_sample_status_screen(0)->Tag = c.screen;
        tiles->img_sample_status_water(0)->Tag = c.water;
        tiles->img_sample_status_picture(0)->Tag = c.picture;
        tiles->lbl_status_update();
        // Complete views draw the border as a done tile's; the position itself is unchanged
        // since it was loaded and a tile is selected, so that is the panel's blue.
        EXPECT_EQ(tiles->shp_sample(0)->BorderColor,
                  c.complete ? rackgrid::kDoneUnchanged : rackgrid::kRush);
    }
    // Nothing selected: nothing changes.
    g().Current_Position = -1;
    // The border is preset to black, so any repaint by the update would show up as a different
    // colour.
    tiles->shp_sample(0)->BorderColor = Qt::black;
    tiles->lbl_status_update();
    EXPECT_EQ(tiles->shp_sample(0)->BorderColor, QColor(Qt::black));
}

TEST_F(TileTest, HighlightAndBack) {
    add("READY", "07310001");
    tiles->Init_Rack_Position(0);
    // Activation fills the tile white and keeps its previous fill, kTileDefault, in
    // Saved_Tile_Color. DeActivate then puts that fill back.
    tiles->Rack_Pos_Activate(0);
    EXPECT_EQ(tiles->shp_sample(0)->FillColor, g().clr_White);
    EXPECT_EQ(g().Saved_Tile_Color, rackgrid::kTileDefault);
    // While active, the info text takes Palette[2]; after DeActivate it returns to gold.
    EXPECT_EQ(tiles->lbl_Info(0)->palette().color(QPalette::WindowText), g().Palette[2]);
    tiles->Rack_Pos_DeActivate(0);
    EXPECT_EQ(tiles->shp_sample(0)->FillColor, rackgrid::kTileDefault);
    EXPECT_EQ(tiles->lbl_sample(0)->palette().color(QPalette::WindowText), g().clr_White);
    EXPECT_EQ(tiles->lbl_Info(0)->palette().color(QPalette::WindowText), g().clr_Gold);
    EXPECT_EQ(tiles->lbl_Result(0)->palette().color(QPalette::WindowText), g().clr_White);
    // Readable while the station has the screen disabled during a reading.
    EXPECT_EQ(tiles->lbl_Info(0)->palette().color(QPalette::Disabled, QPalette::WindowText),
              g().clr_Gold);
    // Negative indices do nothing.
    tiles->Rack_Pos_Activate(-1);
    // This passes as long as neither call throws, unlike Init_Rack_Position, which throws on -1.
    tiles->Rack_Pos_DeActivate(-1);
}

TEST_F(TileTest, AFirstLayoutFromTheDesignedPlacesGivesTheDefaultFrame) {
    const double tpp = shell::screen_twips_per_pixel();
    tiles->Resize_Rack(0, 0);
    // With both arguments zero, the holder becomes 535 by 540 pixels and the panel 545 by 623
    // pixels, all converted to twips.
    EXPECT_EQ(shell::twips_width(tiles->shp_holder(0)), 535 * tpp);
    EXPECT_EQ(shell::twips_height(tiles->shp_holder(0)), 540 * tpp);
    EXPECT_EQ(shell::twips_width(tiles->shp_rackPanel), 545 * tpp);
    EXPECT_EQ(shell::twips_height(tiles->shp_rackPanel), 623 * tpp);
    // The layout clears the tile captions; the tags stay.
    add("READY", "07310001");
    tiles->Init_Rack_Position(0);
    // The second argument becomes the panel's top in twips, here 900.
    tiles->Resize_Rack(0, 900);
    EXPECT_EQ(tiles->lbl_sample(0)->text(), "");
    EXPECT_EQ(tiles->lbl_sample(0)->Tag, "READY");
    EXPECT_EQ(shell::twips_top(tiles->shp_rackPanel), 900);
}

// ---- Priority buttons from a scripted reply ----------------------------------------------------

TEST_F(TileTest, PriorityRowsWithoutAButtonOrBeyondFourArePassedOver) {
    // These are the left edges, in twips, given to buttons in the order their rows are accepted.
    // The first accepted row goes to 1000, the fourth to 4000.
    tiles->Priority_Left = {1000, 2000, 3000, 4000};
    g().Curr_TestGroup = "PQ";
    // Traced against the checks below: "rush " takes the first edge, so neither the trailing blank
    // nor the lower case stops a match. BOGUS and the null take no edge, and "Urgent" takes the
    // second. The second RUSH takes no edge, since CRITICAL lands third. NORMAL comes after four
    // buttons are placed.
    db.responder = [](const QString& sql) {
        if (!sql.contains("get_rack_priority")) return Reply::no_row_set();
        return Reply::table({"PRIORITY"}, {{Variant("rush ")},
                                           {Variant("BOGUS")},
                                           {Variant::null()},
                                           {Variant("Urgent")},
                                           {Variant("RUSH")},
                                           {Variant("CRITICAL")},
                                           {Variant("RETEST")},
                                           {Variant("NORMAL")}});
    };
    // The stored procedure is called with a fixed first argument and then the current test group,
    // PQ.
    tiles->Refresh_Priority();
    EXPECT_TRUE(db.statements.back().startsWith("labrack.dbo.get_rack_priority 'VELTRA' , 'PQ'"))
        << db.statements.back().toStdString();
    EXPECT_TRUE(shown(tiles->img_Priority));
    EXPECT_EQ(shell::twips_left(tiles->img_rush), 1000);
    EXPECT_EQ(shell::twips_left(tiles->img_urgent), 2000);
    EXPECT_EQ(shell::twips_left(tiles->img_critical), 3000);
    EXPECT_EQ(shell::twips_left(tiles->img_retest), 4000);
    for (QWidget* b :
         {tiles->img_rush, tiles->img_urgent, tiles->img_critical, tiles->img_retest}) {
        EXPECT_TRUE(shown(b));
    }

    // Fewer rows: only their buttons.
    db.responder = [](const QString&) {
        return Reply::table({"PRIORITY"}, {{Variant("CRITICAL")}});
    };
    // A second refresh lays the buttons out from scratch. CRITICAL alone now takes the first edge,
    // and buttons placed by the earlier call are hidden.
    tiles->Refresh_Priority();
    EXPECT_EQ(shell::twips_left(tiles->img_critical), 1000);
    EXPECT_FALSE(shown(tiles->img_rush));
    EXPECT_FALSE(shown(tiles->img_retest));

    // No test group: every button hidden and nothing asked.
    const size_t asked = db.statements.size();
    // With no test group, no statement is sent, and both the priority image and every button are
    // hidden.
    g().Curr_TestGroup.clear();
    tiles->Refresh_Priority();
    EXPECT_EQ(db.statements.size(), asked);
    EXPECT_FALSE(shown(tiles->img_Priority));
    EXPECT_FALSE(shown(tiles->img_critical));
}

TEST_F(TileTest, TheRackNameIsCutAfterFifteenCharacters) {
    g().Curr_TestGroup = "PQ";
    db.responder = [](const QString& sql) {
        if (sql.contains("outstanding_racks")) {
            // Exactly one outstanding rack is listed, so the FIND below needs no scripted pick to
            // choose it.
            return Reply::table({"RACK_DESC", "RACK_ID"}, {{Variant("PQ-2026-12-13-AB"), 9}});
        }
        if (sql.contains("outstanding_rackTests")) return rack_reply({});
        return Reply::no_row_set();
    };
    tiles->Get_Racks(2, "");                              // FIND with one rack: chosen at once
    EXPECT_EQ(the_Rack().Rack_Desc, "PQ-2026-12-13-AB");  // 16 characters
    // The name has 16 characters. The label shows the first 15 followed by "...", and the tooltip
    // keeps the full name.
    EXPECT_EQ(tiles->lbl_rackDesc->text(), "PQ-2026-12-13-A...");
    EXPECT_EQ(tiles->lbl_rackDesc->toolTip(), "PQ-2026-12-13-AB");
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join("\n").toStdString();

    // Resetting the interface empties the rack name label.
    tiles->Reset_Interface();
    EXPECT_EQ(tiles->lbl_rackDesc->text(), "");
}

}  // namespace
