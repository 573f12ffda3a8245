// The grid's arithmetic without widgets: colours, captions, the next ready tile, navigation
// button visibility and the layout of panel, frame and tiles.
#include "racks/rack_grid.h"

#include <gtest/gtest.h>

#include "racks/rack_fixture.h"

using namespace rackgrid;

namespace {

// One input with two expected colours: the border (first argument false) and the background
// (true).
struct ColourCase {
    const char* status;
    const char* priority;
    int16_t run;
    bool done_unchanged;
    QColor border;
    QColor background;
};

// Rules are checked in order: RUSH, CRITICAL and URGENT win over the run number (RUSH at run 3
// stays kRush), and a run above 1 otherwise gives kRerun (NORMAL or RETEST at run 2). RETEST at
// run 1 gets no border. Status and priority must match exactly, trailing blanks included. Only
// READY and DONE get a border; every other status gets the default border on the empty-slot
// background, and done_unchanged has an effect only for DONE.
TEST(TileColour, ByStatusPriorityAndRun) {
    const ColourCase cases[] = {
        // Ready: the border tells priority and rerun; the rules are taken in order.
        {"READY", "NORMAL", 1, false, kFirstRun, kTileDefault},
        {"READY", "NORMAL", 2, false, kRerun, kTileDefault},
        {"READY", "RUSH", 1, false, kRush, kTileDefault},
        {"READY", "RUSH", 3, false, kRush, kTileDefault},
        {"READY", "CRITICAL", 1, false, kCritical, kTileDefault},
        {"READY", "URGENT", 3, false, kUrgent, kTileDefault},
        {"READY", "RETEST", 2, false, kRerun, kTileDefault},
        {"READY", "RETEST", 1, false, kTileDefault, kTileDefault},
        {"READY", "", 0, false, kTileDefault, kTileDefault},
        // Words are compared exactly.
        {"READY", "rush", 1, false, kTileDefault, kTileDefault},
        {"READY", "NORMAL ", 1, false, kTileDefault, kTileDefault},
        // Done: grey, or the panel's blue while a selection shows it was done at load.
        {"DONE", "NORMAL", 1, false, kDone, kTileDefault},
        {"DONE", "RUSH", 2, false, kDone, kTileDefault},
        {"DONE", "NORMAL", 1, true, kDoneUnchanged, kTileDefault},
        // Anything else is drawn as an empty slot.
        {"", "", 0, false, kTileDefault, kEmptyBackground},
        {"HOLD", "RUSH", 1, false, kTileDefault, kEmptyBackground},
        {"ready", "NORMAL", 1, false, kTileDefault, kEmptyBackground},
        {"PENDING", "NORMAL", 1, true, kTileDefault, kEmptyBackground},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(std::string(c.status) + "/" + c.priority + "/" + std::to_string(c.run));
        EXPECT_EQ(tile_color(false, c.status, c.priority, c.run, c.done_unchanged), c.border);
        EXPECT_EQ(tile_color(true, c.status, c.priority, c.run, c.done_unchanged), c.background);
    }
}

// Pins every colour constant to its exact RGB value, so a change to any of them shows up here.
TEST(TileColour, ExactValues) {
    EXPECT_EQ(kTileDefault, QColor(0x2C, 0x3D, 0x4D));
    EXPECT_EQ(kEmptyBackground, QColor(0x5B, 0x65, 0x6E));
    EXPECT_EQ(kFirstRun, QColor(0x41, 0xCB, 0x51));
    EXPECT_EQ(kRush, QColor(0xFA, 0x4F, 0xB0));
    EXPECT_EQ(kCritical, QColor(0xFF, 0xA5, 0x00));
    EXPECT_EQ(kUrgent, QColor(0xE6, 0x00, 0x00));
    EXPECT_EQ(kRerun, QColor(0xF9, 0xFE, 0x65));
    EXPECT_EQ(kDone, QColor(0xBB, 0xBB, 0xBB));
    EXPECT_EQ(kDoneUnchanged, QColor(0x17, 0x31, 0x4A));
}

// tile_caption puts CR LF before the work order, and caption_sample takes it off again.
// caption_from_first_zero keeps the text from the first '0' onwards: "AB1203" gives "03", and
// "AB123" has no zero, so it gives an empty string.
TEST(TileCaption, WorkOrderAndLabNumber) {
    const QString caption = tile_caption("07310001");
    EXPECT_EQ(caption, QString("\r\n07310001"));
    EXPECT_EQ(caption_sample(caption), "07310001");
    EXPECT_EQ(caption_from_first_zero(caption), "07310001");
    EXPECT_EQ(caption_from_first_zero(tile_caption("AB1203")), "03");
    EXPECT_EQ(caption_from_first_zero(tile_caption("AB123")), "");
    EXPECT_EQ(caption_sample(tile_caption("")), "");
}

// A description longer than 15 characters is cut to 15 and "..." is appended. Trailing blanks are
// not counted, so fifteen letters followed by two blanks come back whole.
TEST(RackDescCaption, CutAfterFifteenCharacters) {
    EXPECT_EQ(rack_desc_caption("PQ-0101"), "PQ-0101");
    EXPECT_EQ(rack_desc_caption("ABCDEFGHIJKLMNO"), "ABCDEFGHIJKLMNO");  // 15
    EXPECT_EQ(rack_desc_caption("ABCDEFGHIJKLMNOP"), "ABCDEFGHIJKLMNO...");
    // Blanks around do not count towards the length.
    EXPECT_EQ(rack_desc_caption("ABCDEFGHIJKLMNO  "), "ABCDEFGHIJKLMNO  ");
    EXPECT_EQ(rack_desc_caption(""), "");
}

// The size is the tile width in pixels divided by ten, with halves rounded to the even neighbour:
// 1725/15 = 115 px gives 11.5, then 12; 125 px gives 12.5, then 12; 135 px gives 13.5, then 14. A
// zero twips-per-pixel gives 0.
TEST(TileFont, WidthInPixelsOverTenHalvesToEven) {
    EXPECT_EQ(tile_font_size(115 * 15, 15), 12);  // 11.5
    EXPECT_EQ(tile_font_size(125 * 15, 15), 12);  // 12.5
    EXPECT_EQ(tile_font_size(135 * 15, 15), 14);  // 13.5
    EXPECT_EQ(tile_font_size(110 * 12, 12), 11);
    EXPECT_EQ(tile_font_size(1725, 0), 0);
}

// Pixels times twips per pixel, rounded to the nearest whole twip with halves going to even, as an
// int16: 90 × 1440/130 = 996.9 gives 997, 1 × 12.5 gives 12, and 3 × 12.5 = 37.5 gives 38.
TEST(DefaultTileSize, PixelsBecomeWholeTwipsHalvesToEven) {
    struct Case {
        int pixels;
        double twips_per_px;
        int16_t twips;
    };
    const Case cases[] = {
        {115, 15, 1725},            // 96 DPI
        {90, 15, 1350},             // 96 DPI, height
        {115, 12, 1380},            // 120 DPI
        {115, 1440.0 / 130, 1274},  // 1273.8: rounded up, not cut off
        {90, 1440.0 / 130, 997},    // 996.9
        {1, 12.5, 12},              // 12.5: a half goes to the even neighbour
        {3, 12.5, 38},              // 37.5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixels);
        EXPECT_EQ(pixels_to_twips16(c.pixels, c.twips_per_px), c.twips);
    }
}

// Scans from the place after last, wrapping past the end. Ready {2, 9} with last 5 finds 9, and
// {2} wraps round to 2. With nothing ready, last comes back, and a negative last is returned
// unchanged. Index 0 is blank unless it is marked ready, as in {0, 19} from 19, which gives 0.
TEST(NextReadyPosition, ScansForwardThenWrapsRound) {
    auto tags_with_ready = [](std::initializer_list<int> ready) {
        std::vector<QString> tags(20, QString("DONE"));
        tags[0] = "";
        for (int i : ready) tags[static_cast<size_t>(i)] = "READY";
        return tags;
    };
    struct Case {
        std::initializer_list<int> ready;
        int16_t last;
        int16_t expected;
    };
    const Case cases[] = {
        {{2, 9}, 5, 9},   {{2}, 5, 2}, {{}, 5, 5},       {{5}, 5, 5},      {{19}, 19, 19},
        {{0, 19}, 19, 0}, {{3}, 0, 3}, {{2, 9}, -1, -1}, {{2, 9}, -3, -3}, {{7, 8}, 7, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last);
        EXPECT_EQ(next_ready_position(tags_with_ready(c.ready), c.last), c.expected);
    }
    // Only the exact word counts.
    std::vector<QString> tags(20, QString("ready"));
    // Lowercase "ready" is not matched, so the scan finds nothing and returns last.
    EXPECT_EQ(next_ready_position(tags, 4), 4);
}

// With fewer than two items all three flags are false. Otherwise the first is false only at the
// start, the second false only at the end, and the third true, as the cases 3/0, 3/1, 3/2 and 2/1
// show.
TEST(NavVisibility, ByListSizeAndPlace) {
    struct Case {
        int items, current;
        NavVisibility expected;
    };
    const Case cases[] = {
        {0, 0, {false, false, false}}, {1, 0, {false, false, false}}, {3, 0, {false, true, true}},
        {3, 1, {true, true, true}},    {3, 2, {true, false, true}},   {2, 1, {true, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.items) + "/" + std::to_string(c.current));
        EXPECT_EQ(nav_visibility(c.items, c.current), c.expected);
    }
}

// Every length is a pixel count times tpp, in twips: tiles 115×90 px on a 130 px horizontal step
// (a 15 px gap), nav buttons 64×48 px, and a frame border of 2 px.
GridInput default_input(double tpp, double offset_y) {
    GridInput in;
    in.px = in.py = tpp;
    in.tile_width = 115 * tpp;
    in.tile_height = 90 * tpp;
    in.offset_y = offset_y;
    in.panel_left = 5 * tpp;
    // Tiles already 15 pixels in from the frame, as after a first layout.
    in.frame_left = 10 * tpp;
    in.tile0_left = 25 * tpp;
    in.tile3_left = (25 + 3 * 130) * tpp;
    in.tile3_width = 115 * tpp;
    in.frame_border_px = 2;
    in.nav_width = {64 * tpp, 64 * tpp, 64 * tpp};
    in.nav_height = {48 * tpp, 48 * tpp, 48 * tpp};
    return in;
}

// At 15 twips per pixel the frame is 15 + 4×115 + 3×15 + 15 = 535 px wide and 15 + 5×90 + 4×15 +
// 15 = 540 px high. Tile 0 sits 15 px inside a frame whose top is at 66 + 48 + 10 = 124 px, giving
// a top of 139 px.
TEST(GridLayout, DefaultTileSizeGivesTheDesignedPanel) {
    const double tpp = 15;
    const GridLayout l = grid_layout(default_input(tpp, 66 * tpp));
    EXPECT_EQ(l.frame.width, 535 * tpp);
    EXPECT_EQ(l.frame.height, 540 * tpp);
    EXPECT_EQ(l.panel.width, 545 * tpp);
    EXPECT_EQ(l.panel.height, 623 * tpp);
    EXPECT_EQ(l.panel.top, 66 * tpp);
    EXPECT_EQ(l.panel.left, 5 * tpp);
    EXPECT_EQ(l.frame.left, 10 * tpp);
    EXPECT_EQ(l.frame.top, (66 + 48 + 10) * tpp);
    // Tile 0 top left, 3 top right, 19 bottom right; 15 pixels between tiles and round them.
    EXPECT_EQ(l.tiles[0], (shell::TwipsRect{25 * tpp, 139 * tpp, 115 * tpp, 90 * tpp}));
    EXPECT_EQ(l.tiles[3].left, (25 + 3 * 130) * tpp);
    EXPECT_EQ(l.tiles[3].top, l.tiles[0].top);
    EXPECT_EQ(l.tiles[4].left, l.tiles[0].left);
    EXPECT_EQ(l.tiles[4].top, (139 + 105) * tpp);
    EXPECT_EQ(l.tiles[19].left + l.tiles[19].width + 15 * tpp, l.frame.left + l.frame.width);
    EXPECT_EQ(l.tiles[19].top + l.tiles[19].height + 15 * tpp, l.frame.top + l.frame.height);
    // The navigation buttons sit right-aligned in the band above the frame, centred in it.
    EXPECT_EQ(l.nav_left[2] + 64 * tpp, l.frame.left + l.frame.width - 2 * tpp);
    EXPECT_EQ(l.nav_left[1] + 64 * tpp + 5 * tpp, l.nav_left[2]);
    EXPECT_EQ(l.nav_left[0] + 64 * tpp + 5 * tpp, l.nav_left[1]);
    EXPECT_EQ(l.nav_top, (66 + 5) * tpp);
    // ptr_top and ptr_left add 60 and 45 twips, not pixels, to the panel's corner.
    EXPECT_EQ(l.ptr_top, 66 * tpp + 60);
    EXPECT_EQ(l.ptr_left, 5 * tpp + 45);
    EXPECT_EQ(l.rack_right, (5 + 545 + 45) * tpp);
}

// The frame keeps the margin it finds between the frame and tile 0: with 30 px the width becomes
// 30 + 390 + 115 + 30 = 565 px. The layout then puts the tiles 15 px in, so laying out again gives
// 535 px. offset_x moves the tiles by 300 twips but leaves the frame where it is.
TEST(GridLayout, FrameKeepsTheMarginsTheTilesHadAndOffsetsShiftTiles) {
    const double tpp = 12;  // 120 DPI
    GridInput in = default_input(tpp, 0);
    // Tiles 30 pixels in from the frame before the layout: the frame grows by 30 pixels.
    in.tile0_left = in.frame_left + 30 * tpp;
    in.tile3_left = in.tile0_left + 3 * 130 * tpp;
    const GridLayout l = grid_layout(in);
    EXPECT_EQ(l.frame.width, (30 + 3 * 130 + 115 + 30) * tpp);
    EXPECT_EQ(l.frame.height, 540 * tpp);
    // After it the tiles sit 15 pixels in again, so a second layout gives the default frame.
    GridInput again = in;
    again.tile0_left = l.tiles[0].left;
    again.tile3_left = l.tiles[3].left;
    again.frame_left = l.frame.left;
    EXPECT_EQ(grid_layout(again).frame.width, 535 * tpp);

    in.offset_x = 300;
    const GridLayout shifted = grid_layout(in);
    EXPECT_EQ(shifted.tiles[0].left, l.tiles[0].left + 300);
    EXPECT_EQ(shifted.frame.left, l.frame.left);
}

TEST(GridLayout, PositionsRoundToWholeTwips) {
    // 14.4 twips per pixel together with tile sizes in odd twips gives fractional positions before
    // rounding; each tile's left and top, and rack_right, must come out whole.
    GridInput in = default_input(14.4, 100);  // 100 DPI: fractional pixels in twips
    in.tile_width = 1657;
    in.tile_height = 1297;
    const GridLayout l = grid_layout(in);
    for (const shell::TwipsRect& t : l.tiles) {
        EXPECT_EQ(t.left, std::round(t.left));
        EXPECT_EQ(t.top, std::round(t.top));
    }
    EXPECT_EQ(l.rack_right, std::round(l.rack_right));
}

}  // namespace

// Positions beyond the twenty tiles are named in one sentence, singular for one and as a
// first–last range for several. In these cases only READY positions are listed as outstanding,
// each with its work order and its priority when that is not NORMAL. The blank position 23 counts
// towards the range but is not listed.
TEST(RackGrid, PositionsBeyondTheTilesAreNamedWithTheOutstandingOnes) {
    using rackgrid::HiddenPosition;
    struct Case {
        std::vector<HiddenPosition> hidden;
        QString note;
    };
    const std::vector<Case> cases = {
        {{}, ""},
        {{{21, "07310021", "DONE", "NORMAL"}},
         "Position 21 of this rack is not shown. None of them is outstanding."},
        {{{21, "07310021", "DONE", "NORMAL"},
          {22, "07310022", "READY", "NORMAL"},
          {23, "", "", ""},
          {24, "07310024", "READY", "RUSH"}},
         "Positions 21-24 of this rack are not shown. Outstanding among them: 22 (07310022); "
         "24 (07310024, RUSH)."},
    };
    for (const auto& c : cases) EXPECT_EQ(rackgrid::hidden_positions_note(c.hidden), c.note);
}
