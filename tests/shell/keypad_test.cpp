// The on-screen keypad: key layout, typing with and without caps lock, the commands, and the
// physical keyboard.

#include "shell_fixture.h"

namespace shelltest {
namespace {

// Fixture that builds its own keypad, loads it and shows it, without the login flow.
class KeypadTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        keypad = std::make_unique<Form_KeyInput>();
        keypad->Form_Load();
        keypad->show();
    }
    void TearDown() override {
        // The keypad is released before the base teardown runs.
        keypad.reset();
        ShellTest::TearDown();
    }
    // Taps the key whose label carries this tag.
    void tap(const QString& tag) { tap_key(keypad.get(), tag); }
    QString text() const { return keypad->txt_Input->text(); }
    std::unique_ptr<Form_KeyInput> keypad;
};

// Row counts 12, 11, 12, 11 and 7 add up to 53; index runs on across rows, so Q is key 12.
TEST_F(KeypadTest, FiftyThreeKeysInFiveRowsAtTheirPlaces) {
    const auto& keys = shell::keypad_layout();
    ASSERT_EQ(keys.size(), 53u);
    const QString row_tags[5] = {
        "` 1 2 3 4 5 6 7 8 9 0 +",
        "Q W E R T Y U I O P CMD_DELETE",
        "- A S D F G H J K L : '",
        "Z X C V B N M , . ? CMD_CAPS",
        "CMD_CANCEL CMD_ALT CMD_SPACE ( ) @ CMD_ENTER",
    };
    // The row tops step by about 1050 twips, and every key is 855 high.
    const double tops[5] = {2920, 3990, 5040, 6090, 7150};
    int index = 0;
    for (int r = 0; r < 5; ++r) {
        const QStringList tags = row_tags[r].split(' ');
        for (int k = 0; k < tags.size(); ++k, ++index) {
            SCOPED_TRACE(tags[k].toStdString());
            const shell::KeyPlace& s = keys[static_cast<size_t>(index)];
            EXPECT_EQ(s.index, index);
            EXPECT_EQ(s.tag, tags[k]);
            EXPECT_EQ(s.top, tops[r]);
            EXPECT_EQ(s.height, 855);
            // Only the first key of each row has a fixed left edge of 480.
            if (k == 0) {
                EXPECT_EQ(s.left, 480);
            }
            // The label over the key lies exactly where the table puts it.
            shell::TapLabel* label = keypad->lbl_Key[static_cast<size_t>(index)];
            EXPECT_EQ(label->Tag, s.tag);
            EXPECT_EQ(shell::twips_geometry(label),
                      (shell::TwipsRect{s.left, s.top, s.width, s.height}));
        }
    }
    // Keys missing from this map get the ordinary width of 855 through value()'s default.
    const QMap<QString, double> wide = {
        {"Q", 1365},          {"CMD_DELETE", 1365}, {"Z", 1365},        {"CMD_CAPS", 1335},
        {"CMD_CANCEL", 1935}, {"CMD_SPACE", 4035},  {"CMD_ENTER", 1935}};
    for (const shell::KeyPlace& s : keys) {
        EXPECT_EQ(s.width, wide.value(s.tag, 855)) << s.tag.toStdString();
    }
    // Ordinary neighbours are 1050 apart.
    EXPECT_EQ(keys[1].left - keys[0].left, 1050);
    EXPECT_EQ(keys[14].left - keys[13].left, 1050);
}

TEST_F(KeypadTest, OpensEmptyWithCapsOffAndStyled) {
    EXPECT_FALSE(keypad->isEntered);
    EXPECT_EQ(keypad->lbl_CAPS->text(), "CAPS off");
    EXPECT_EQ(keypad->lbl_CAPS->Tag, "OFF");
    // The keypad window takes exactly the size of its background picture.
    EXPECT_EQ(shell::twips_width(keypad.get()), shell::twips_width(keypad->img_KeyPad));
    EXPECT_EQ(shell::twips_height(keypad.get()), shell::twips_height(keypad->img_KeyPad));
    const QFont in = keypad->txt_Input->font();
    EXPECT_EQ(in.family(), "Arial");
    EXPECT_EQ(in.pointSize(), 30);
    EXPECT_TRUE(in.bold());
    EXPECT_EQ(keypad->txt_Input->palette().color(QPalette::Base), QColor(74, 74, 74));
    EXPECT_EQ(keypad->txt_Input->palette().color(QPalette::Text), QColor(0, 255, 0));
    EXPECT_EQ(keypad->lbl_Desc->font().family(), "Arial Narrow");
    EXPECT_EQ(keypad->lbl_Desc->font().pointSize(), 26);
    EXPECT_EQ(keypad->lbl_Desc->palette().color(QPalette::WindowText), QColor(255, 255, 255));
    EXPECT_EQ(keypad->lbl_CAPS->font().pointSize(), 18);
    EXPECT_EQ(keypad->lbl_CAPS->palette().color(QPalette::WindowText), QColor(0, 255, 0));
    for (shell::TapLabel* key : keypad->lbl_Key) {
        EXPECT_TRUE(key->testAttribute(Qt::WA_TranslucentBackground));
    }
}

// Typing appends, so the caps-on check expects both characters, for example "a" then "A" gives
// "aA"; caps is toggled back at the end so each case starts with caps off.
TEST_F(KeypadTest, TypesTheKeysCharacterInTheCaseCapsLockGives) {
    struct Case {
        const char* tag;
        const char* caps_off;
        const char* caps_on;
    };
    const Case cases[] = {{"A", "a", "A"}, {"Q", "q", "Q"}, {"1", "1", "1"}, {"+", "+", "+"},
                          {"(", "(", "("}, {")", ")", ")"}, {"'", "'", "'"}, {"@", "@", "@"},
                          {"`", "`", "`"}, {"?", "?", "?"}, {":", ":", ":"}, {"-", "-", "-"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        keypad->txt_Input->clear();
        tap(c.tag);
        EXPECT_EQ(text(), c.caps_off);
        tap("CMD_CAPS");
        tap(c.tag);
        EXPECT_EQ(text(), QString(c.caps_off) + c.caps_on);
        tap("CMD_CAPS");
    }
}

TEST_F(KeypadTest, CapsLockTogglesItsCaptionAndTag) {
    tap("CMD_CAPS");
    EXPECT_EQ(keypad->lbl_CAPS->text(), "CAPS On");
    EXPECT_EQ(keypad->lbl_CAPS->Tag, "ON");
    tap("CMD_CAPS");
    EXPECT_EQ(keypad->lbl_CAPS->text(), "CAPS Off");
    EXPECT_EQ(keypad->lbl_CAPS->Tag, "OFF");
}

// With "ac" and the cursor at 1, B is inserted to give "abc" and the cursor moves to 2; the
// selection of the first two characters is then replaced by "z"; CMD_ALT types nothing.
TEST_F(KeypadTest, TypesAtTheInsertionPointAndReplacesASelection) {
    tap("A");
    tap("C");
    keypad->txt_Input->setCursorPosition(1);
    tap("B");
    EXPECT_EQ(text(), "abc");
    EXPECT_EQ(keypad->txt_Input->cursorPosition(), 2);
    keypad->txt_Input->setSelection(0, 2);
    tap("Z");
    EXPECT_EQ(text(), "zc");
    tap("CMD_SPACE");
    EXPECT_EQ(text(), "z c");
    tap("CMD_ALT");
    EXPECT_EQ(text(), "z c");
}

// Delete works forward from the cursor: at the end of "abc" it removes nothing, and at 1 it turns
// "abc" into "ac" with the cursor left at 1.
TEST_F(KeypadTest, DeleteRemovesTheCharacterAfterTheInsertionPoint) {
    for (const char* t : {"A", "B", "C"}) tap(t);
    tap("CMD_DELETE");  // at the end: nothing after it
    EXPECT_EQ(text(), "abc");
    keypad->txt_Input->setCursorPosition(1);
    tap("CMD_DELETE");
    EXPECT_EQ(text(), "ac");
    EXPECT_EQ(keypad->txt_Input->cursorPosition(), 1);
}

// Enter hands back the text with no trimming, so the blanks around "a" are kept, and it hides the
// keypad.
TEST_F(KeypadTest, EnterHandsBackTheTextAsTyped) {
    tap("CMD_SPACE");
    tap("A");
    tap("CMD_SPACE");
    tap("CMD_ENTER");
    EXPECT_TRUE(keypad->isEntered);
    EXPECT_EQ(keypad->UserInput, " a ");
    EXPECT_FALSE(keypad->isVisible());
}

// An empty entry still counts as entered, which sets it apart from a cancel.
TEST_F(KeypadTest, EnterOnAnEmptyBoxIsEnteredButEmpty) {
    tap("CMD_ENTER");
    EXPECT_TRUE(keypad->isEntered);
    EXPECT_EQ(keypad->UserInput, "");
}

// Cancel throws away what was typed and reports that nothing was entered.
TEST_F(KeypadTest, CancelAfterTypingGivesNothing) {
    tap("A");
    tap("CMD_CANCEL");
    EXPECT_FALSE(keypad->isEntered);
    EXPECT_EQ(keypad->UserInput, "");
    EXPECT_FALSE(keypad->isVisible());
}

// Pressing Return alone does not finish the entry; only its release does.
TEST_F(KeypadTest, PhysicalKeyboardTypesAndEnterReleaseFinishes) {
    keypad->txt_Input->setFocus();
    QTest::keyClicks(keypad->txt_Input, "Pq 7");
    EXPECT_EQ(text(), "Pq 7");
    QTest::keyPress(keypad->txt_Input, Qt::Key_Return);
    EXPECT_TRUE(keypad->isVisible()) << "the entry ends when Enter is released";
    QTest::keyRelease(keypad->txt_Input, Qt::Key_Return);
    EXPECT_TRUE(keypad->isEntered);
    EXPECT_EQ(keypad->UserInput, "Pq 7");
    EXPECT_FALSE(keypad->isVisible());
}

// The mask changes only what is shown; UserInput gets the real characters.
TEST_F(KeypadTest, MaskShowsStarsButKeepsTheText) {
    keypad->set_PasswordChar('*');
    tap("A");
    tap("1");
    EXPECT_EQ(keypad->txt_Input->displayText(), "**");
    tap("CMD_ENTER");
    EXPECT_EQ(keypad->UserInput, "a1");
}

// Show_Modal goes through the test seam, so the scripted "ab" is typed and one keypad dialog is
// recorded.
TEST_F(KeypadTest, ShownModallyThroughTheSeam) {
    Form_KeyInput k;
    then_type("ab");
    k.Show_Modal(nullptr);
    EXPECT_TRUE(k.is_loaded());
    EXPECT_EQ(k.UserInput, "ab");
    EXPECT_EQ(count("keypad"), 1);
}

}  // namespace
}  // namespace shelltest
