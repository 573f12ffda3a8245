/*
 * Pure helpers behind the rack screen: tile background and border colours from status, priority
 * and run number, captions built and taken apart, the wrap-around search for the next READY tile,
 * PREV/NEXT/FIND visibility, the twips layout of panel, frame, twenty tiles and buttons, and the
 * note on rack positions that have no tile. Nothing here keeps state: grid_layout reads only its
 * GridInput and returns a fresh GridLayout, rounding through platform::round_half_even.
 */
#include "racks/rack_grid.h"

#include <QStringList>

#include "platform/variant.h"

namespace rackgrid {

using platform::round_half_even;

QColor tile_color(bool background, const QString& status, const QString& priority, int16_t run_no,
                  bool done_unchanged) {
    // Only READY and DONE get status colours; any other status, empty included, falls through to
    // the last line.
    if (status == "READY") {
        if (background) return kTileDefault;
        // Order matters: a RUSH rerun is pink, a NORMAL rerun yellow, a RETEST first run neutral.
        if (priority == "NORMAL" && run_no == 1) return kFirstRun;
        if (priority == "RUSH") return kRush;
        if (priority == "CRITICAL") return kCritical;
        if (priority == "URGENT") return kUrgent;
        // Reached only when no priority word matched, so any other priority with a run above 1 is
        // a rerun; run 1 or below falls to the neutral colour.
        if (run_no > 1) return kRerun;
        return kTileDefault;
    }
    if (status == "DONE") {
        if (background) return kTileDefault;
        // A border whose position is still as loaded while another tile is open takes
        // kDoneUnchanged; otherwise kDone.
        return done_unchanged ? kDoneUnchanged : kDone;
    }
    // Empty or unknown status: the background is the empty-slot grey, the border neutral.
    return background ? kEmptyBackground : kTileDefault;
}

QString tile_caption(const QString& work_order) {
    // caption_sample strips exactly two characters, so this prefix must stay two long.
    return QStringLiteral("\r\n") + work_order;
}

QString caption_sample(const QString& caption) {
    // A caption shorter than two characters gives an empty string.
    return caption.mid(2);
}

QString caption_from_first_zero(const QString& caption) {
    // Example: "\r\n07310024" has its first '0' at index 2, giving "07310024"; with no '0' a null
    // QString comes back.
    const qsizetype k = caption.indexOf('0');
    return k < 0 ? QString() : caption.mid(k);
}

QString rack_desc_caption(const QString& description) {
    // The length is tested on the trimmed text but the cut is taken from the untrimmed one, so
    // leading blanks count among the 15 kept characters.
    if (platform::trim_blanks(description).size() > 15) return description.left(15) + "...";
    return description;
}

int16_t pixels_to_twips16(int pixels, double twips_per_px) {
    // 115 pixels at 15 twips per pixel: 115 * 15 = 1725.
    return static_cast<int16_t>(round_half_even(pixels * twips_per_px));
}

int16_t tile_font_size(double rack_width_twips, double twips_per_px) {
    // The negated test returns 0 for a NaN scale as well as for zero or negative ones.
    if (!(twips_per_px > 0)) return 0;
    // 1725 twips at 15 twips per pixel is 115 pixels; 115 / 10 = 11.5 rounds to even, 12.
    return static_cast<int16_t>(round_half_even(rack_width_twips / twips_per_px / 10.0));
}

int16_t next_ready_position(const std::vector<QString>& tags, int16_t last_pos) {
    if (last_pos < 0) return last_pos;
    const int count = static_cast<int>(tags.size());
    // last_pos itself is checked by neither pass, so it comes back only when no other tile is
    // READY. Example: READY at 1 and 3, last_pos 3: nothing from 4 on, then the wrap finds 1.
    for (int i = last_pos + 1; i < count; ++i) {
        if (tags[static_cast<size_t>(i)] == "READY") return static_cast<int16_t>(i);
    }
    for (int i = 0; i < last_pos && i < count; ++i) {
        if (tags[static_cast<size_t>(i)] == "READY") return static_cast<int16_t>(i);
    }
    return last_pos;
}

NavVisibility nav_visibility(int items, int current) {
    NavVisibility v;
    if (items > 1) {
        // With 3 racks: current 0 shows NEXT only, 1 shows both, 2 shows PREV only.
        v.prev = current != 0;
        v.next = current != items - 1;
    }
    v.find = v.prev || v.next;
    return v;
}

GridLayout grid_layout(const GridInput& in) {
    GridLayout out;
    const double px = in.px;
    const double py = in.py;
    const double w = in.tile_width;
    const double h = in.tile_height;

    // The frame keeps the margins the tiles had: as much room right of tile 3 as left of tile 0.
    out.frame.height = 5 * h + 90 * py;  // five rows, six gaps of 15 pixels
    // Example: frame_left 0, tile0_left 225, tile3 at 5400 with width 1725: (7125 - 0) + 225 =
    // 7350.
    out.frame.width =
        (in.tile3_left + in.tile3_width - in.frame_left) + (in.tile0_left - in.frame_left);
    // The frame starts below the PREV button's height plus 10 pixels, the band in which the
    // buttons are centred further down.
    out.frame.top = in.offset_y + in.nav_height[0] + 10 * py;
    out.frame.left = in.panel_left + 5 * px;

    out.panel.left = in.panel_left;
    out.panel.top = in.offset_y;
    // Five pixels of panel on each side of the frame, matching frame.left = panel_left + 5 px.
    out.panel.width = out.frame.width + 10 * px;
    out.panel.height = out.frame.height + 43 * px + round_half_even(40 * py);

    // These offsets are plain twips, not scaled by px or py.
    out.ptr_top = out.panel.top + 60;
    out.ptr_left = out.panel.left + 45;

    for (int r = 1; r <= kRows; ++r) {
        // Row r starts r gaps and r - 1 tile heights below the frame top: row 1 at frame.top + 15
        // py, row 2 at frame.top + 30 py + h.
        const double y = round_half_even(out.frame.top + kTileGapPx * py * r + h * (r - 1));
        for (int c = 1; c <= kColumns; ++c) {
            const int i = (r - 1) * kColumns + (c - 1);
            // Column c lies c - 1 steps of gap plus width, then one more gap, right of the frame's
            // left edge; offset_x moves the tiles only, not the frame or panel.
            const double x = round_half_even((kTileGapPx * px + w) * (c - 1) + kTileGapPx * px +
                                             out.frame.left + in.offset_x);
            out.tiles[static_cast<size_t>(i)] = shell::TwipsRect{x, y, w, h};
        }
    }

    // FIND at the frame's right edge, NEXT and PREV to its left, 5 pixels apart, all centred in
    // the band between the panel's top and the frame's top.
    out.nav_left[2] = out.frame.left + out.frame.width - in.frame_border_px * px - in.nav_width[2];
    out.nav_left[1] = out.nav_left[2] - 5 * px - in.nav_width[1];
    out.nav_left[0] = out.nav_left[1] - 5 * px - in.nav_width[0];
    // All three buttons share this top, which centres FIND's height in the band.
    out.nav_top = out.panel.top + (out.frame.top - out.panel.top - in.nav_height[2]) / 2;

    // The rack area ends 45 pixels right of the panel's right edge.
    out.rack_right = round_half_even(out.panel.left + out.panel.width + 15 * px + 30 * px);
    return out;
}

QString hidden_positions_note(const std::vector<HiddenPosition>& beyond_tiles) {
    if (beyond_tiles.empty()) return {};
    // The range is read from the first and last entries, so the list must be in position order.
    const int first = beyond_tiles.front().number;
    const int last = beyond_tiles.back().number;
    QString note = first == last
                       ? QString("Position %1 of this rack is not shown.").arg(first)
                       : QString("Positions %1-%2 of this rack are not shown.").arg(first).arg(last);
    QStringList outstanding;
    for (const HiddenPosition& p : beyond_tiles) {
        if (p.status != "READY") continue;
        QString what = p.work_order.trimmed();
        // A NORMAL or blank priority is left out; a READY position with no work order and no other
        // priority is listed by its number alone.
        if (!p.priority.trimmed().isEmpty() && p.priority.trimmed() != "NORMAL") {
            what += ", " + p.priority.trimmed();
        }
        outstanding << QString::number(p.number) + (what.isEmpty() ? "" : " (" + what + ")");
    }
    note += outstanding.isEmpty() ? QString(" None of them is outstanding.")
                                  : " Outstanding among them: " + outstanding.join("; ") + ".";
    return note;
}

}  // namespace rackgrid
