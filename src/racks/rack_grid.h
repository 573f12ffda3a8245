#pragma once
// The arithmetic of the rack grid, kept apart from the widgets: tile colours by status, priority
// and run, the tile captions, the choice of the next ready tile, the visibility of the navigation
// buttons, and the layout of panel, frame, tiles and navigation buttons in twips.
//
// Tile index i is row i / 4 and column i % 4, rows from the top: tile 0 is top left, tile 3 top
// right, tile 19 bottom right.

#include <QColor>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "shell/twips.h"

namespace rackgrid {

inline constexpr int kTiles = 20;
inline constexpr int kColumns = 4;
inline constexpr int kRows = 5;

// Default tile size in pixels; the twips values follow from the screen's twips per pixel.
inline constexpr int kDefaultTileWidthPx = 115;
inline constexpr int kDefaultTileHeightPx = 90;
inline constexpr int kTileBorderPx = 10;  // the border carries the tile's colour signal
inline constexpr int kTileGapPx = 15;     // between tiles and round the frame's inner edge

// ---- Colours
inline const QColor kTileDefault{44, 61, 77};        // ready/done background; neutral border
inline const QColor kEmptyBackground{91, 101, 110};  // slots that are neither ready nor done
inline const QColor kFirstRun{65, 203, 81};          // ready, NORMAL, run 1
inline const QColor kRush{250, 79, 176};
inline const QColor kCritical{255, 165, 0};
inline const QColor kUrgent{230, 0, 0};
inline const QColor kRerun{249, 254, 101};  // ready, any other priority, run above 1
inline const QColor kDone{187, 187, 187};
inline const QColor kDoneUnchanged{23, 49, 74};  // done at load, while another tile is open
inline const QColor kFrameBorder{71, 80, 91};
inline const QColor kRackDate{91, 101, 110};

// The colour of a tile's background (background true) or border. Words are compared exactly.
// done_unchanged: some tile is selected and this position's status is still the loaded one.
QColor tile_color(bool background, const QString& status, const QString& priority, int16_t run_no,
                  bool done_unchanged);

// ---- Captions
// Main label caption: CR LF, then the work-order number.
QString tile_caption(const QString& work_order);
// The work-order number back from a caption: from its third character on.
QString caption_sample(const QString& caption);
// The lab-number text of a caption: from its first "0" to the end; "" when it has none.
QString caption_from_first_zero(const QString& caption);
// The rack description as the label shows it: longer than 15 characters once trimmed, it is cut
// to its first 15 characters and "...".
QString rack_desc_caption(const QString& description);
// A size in pixels as the form keeps it: whole twips, halves to even (1725 for 115 at 15).
int16_t pixels_to_twips16(int pixels, double twips_per_px);
// Font size of the tile's main label: tile width in pixels / 10, halves to even (12 for 115).
int16_t tile_font_size(double rack_width_twips, double twips_per_px);

// ---- Choosing
// The first tile after last_pos whose tag is "READY", else the first before it, else last_pos.
// A negative last_pos comes back unchanged.
int16_t next_ready_position(const std::vector<QString>& tags, int16_t last_pos);

struct NavVisibility {
    bool prev = false;
    bool next = false;
    bool find = false;
    bool operator==(const NavVisibility&) const = default;
};
// Buttons for the chosen rack at list index current of items racks: no PREV on the first, no
// NEXT on the last, neither with one rack or none; FIND whenever PREV or NEXT shows.
NavVisibility nav_visibility(int items, int current);

// A rack position beyond the tiles, for the note that says what the screen cannot show.
struct HiddenPosition {
    int number = 0;      // 1-based position in the rack
    QString work_order;  // the text of its would-be tile
    QString status;      // "READY" is outstanding
    QString priority;
};
// "Positions 21-24 of this rack are not shown. Outstanding among them: 24 (07310024, RUSH)."
// Empty when every position has its tile.
QString hidden_positions_note(const std::vector<HiddenPosition>& beyond_tiles);

// ---- Layout (all twips)
struct GridInput {
    double px = 15;  // twips per pixel, horizontal
    double py = 15;  // twips per pixel, vertical
    double tile_width = 0;
    double tile_height = 0;
    double offset_x = 0;
    double offset_y = 0;
    double panel_left = 0;
    // Places before this layout: the frame's left edge and the tiles that set its margins.
    double frame_left = 0;
    double tile0_left = 0;
    double tile3_left = 0;
    double tile3_width = 0;
    double frame_border_px = 0;  // border width of the frame shape, pixels
    // The three navigation buttons, PREV, NEXT, FIND.
    std::array<double, 3> nav_width{};
    std::array<double, 3> nav_height{};
};

struct GridLayout {
    shell::TwipsRect panel;
    shell::TwipsRect frame;
    std::array<shell::TwipsRect, kTiles> tiles{};
    std::array<double, 3> nav_left{};
    double nav_top = 0;
    double ptr_left = 0;
    double ptr_top = 0;
    double rack_right = 0;  // where the instrument station window starts
};

GridLayout grid_layout(const GridInput& in);

}  // namespace rackgrid
