#pragma once
// Where the 53 keys of the on-screen keypad lie, in twips of the keypad picture. Five rows; every
// key is 855 high and, unless wider, 855 wide, with 195 between neighbours (1050 from one key's
// left edge to the next). The keypad picture is drawn from the same table, so each transparent key
// label lies exactly over its drawn key.

#include <QString>
#include <vector>

namespace shell {

struct KeyPlace {
    int index = 0;    // index of lbl_Key
    QString tag;      // the character typed, or a command word "CMD_..."
    QString caption;  // what the picture shows on the key
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

constexpr int kKeyCount = 53;
constexpr double kKeyHeight = 855;
constexpr double kKeyGap = 195;
constexpr double kKeyRowLeft = 480;
constexpr double kKeyRowTops[5] = {2920, 3990, 5040, 6090, 7150};

// The 53 keys, indexes 0 to 52 in order.
const std::vector<KeyPlace>& keypad_layout();

// Size of the keypad picture, in twips.
double keypad_width_twips();
double keypad_height_twips();

}  // namespace shell

namespace shell {
// Places of the prompt, the caps-lock indicator and the input box above the keys (twips).
constexpr double kDescBox[4] = {480, 300, 8400, 700};
constexpr double kCapsBox[4] = {9600, 360, 3375, 600};
constexpr double kInputBox[4] = {480, 1200, 12495, 1200};
}  // namespace shell
