/*
 * Builds the keypad's key places in twips once and derives the keypad picture's size from them.
 * Keys run left to right along each row, each starting at the previous key's left edge plus its
 * width plus the gap. Indexes count on across rows in reading order, so they run 0 to 52.
 */
#include "shell/keypad_layout.h"

#include <QStringList>
#include <algorithm>

namespace shell {

namespace {

// Only command keys, and Q or Z at the start of a row, get a special width; every other tag,
// including Alt and the punctuation keys, is 855 wide.
double key_width(const QString& tag, bool first_of_row) {
    if (tag == "CMD_CANCEL" || tag == "CMD_ENTER") return 1935;
    if (tag == "CMD_SPACE") return 4035;
    if (tag == "CMD_CAPS") return 1335;
    if (tag == "CMD_DELETE") return 1365;
    // The first key of the letter rows Q.. and Z.. is widened like a keyboard's indented rows.
    if (first_of_row && (tag == "Q" || tag == "Z")) return 1365;
    return 855;
}

QString key_caption(const QString& tag) {
    if (tag == "CMD_DELETE") return "Delete";
    if (tag == "CMD_CAPS") return "Caps";
    if (tag == "CMD_CANCEL") return "Cancel";
    if (tag == "CMD_ALT") return "Alt";
    if (tag == "CMD_SPACE") return "Space";
    if (tag == "CMD_ENTER") return "Enter";
    return tag;
}

std::vector<KeyPlace> build() {
    const QList<QStringList> rows = {
        {"`", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "+"},
        {"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "CMD_DELETE"},
        {"-", "A", "S", "D", "F", "G", "H", "J", "K", "L", ":", "'"},
        {"Z", "X", "C", "V", "B", "N", "M", ",", ".", "?", "CMD_CAPS"},
        {"CMD_CANCEL", "CMD_ALT", "CMD_SPACE", "(", ")", "@", "CMD_ENTER"},
    };
    std::vector<KeyPlace> keys;
    int index = 0;
    for (int r = 0; r < rows.size(); ++r) {
        // Each row restarts at the 480 margin: in row 1, Q sits at 480 with width 1365, so W
        // starts at 480 + 1365 + 195 = 2040.
        double left = kKeyRowLeft;
        for (int k = 0; k < rows[r].size(); ++k) {
            KeyPlace s;
            s.index = index++;
            s.tag = rows[r][k];
            s.caption = key_caption(s.tag);
            s.left = left;
            s.top = kKeyRowTops[r];
            s.width = key_width(s.tag, k == 0);
            s.height = kKeyHeight;
            left += s.width + kKeyGap;
            keys.push_back(s);
        }
    }
    return keys;
}

}  // namespace

const std::vector<KeyPlace>& keypad_layout() {
    static const std::vector<KeyPlace> keys = build();
    return keys;
}

double keypad_width_twips() {
    double right = 0;
    // The widest row sets the width. Row 4 ends at 480 + 11325 of keys + 6 × 195 = 12975, giving
    // 12975 + 480 = 13455, the same margin on both sides.
    for (const KeyPlace& k : keypad_layout()) right = std::max(right, k.left + k.width);
    return right + kKeyRowLeft;
}

double keypad_height_twips() {
    // The bottom row's top plus one key plus the margin: 7150 + 855 + 480 = 8485.
    return kKeyRowTops[4] + kKeyHeight + kKeyRowLeft;
}

}  // namespace shell
