// The alert and question dialogs: the status word on load and unload, taps and keys, text styling;
// and the screen routines built on them.

#include <QLineEdit>

#include "shell_fixture.h"

namespace shelltest {
namespace {

using DialogsTest = ShellTest;

// The callback passed to then() gets the open dialog as w, so its check sees the status set on
// load and its click closes the dialog. The check after Show_Modal sees what unload left. Every
// starting status, "ACTIVE" included, ends as "ACTIVE", so the alert never puts the earlier status
// back.
TEST_F(DialogsTest, AlertPausesTheIdleCheckAndAlwaysLeavesActive) {
    for (const char* before : {"IDLE", "LOGIN", "HIBERNATE", "ACTIVE"}) {
        SCOPED_TRACE(before);
        // Station_Status is a global string. Setting it before each dialog shows that the
        // load-time change to "IDLE" happens whatever the status was, including "IDLE" itself.
        g().Station_Status = before;
        Form_Alert alert;
        alert.Message = "Instrument not responding";
        then([](QWidget* w) {
            EXPECT_EQ(g().Station_Status, "IDLE");
            QTest::mouseClick(qobject_cast<Form_Alert*>(w)->lbl_ok, Qt::LeftButton);
        });
        alert.Show_Modal(nullptr);
        EXPECT_EQ(g().Station_Status, "ACTIVE");
        // No Form_Load call is made in this test, so this shows Show_Modal copies the message to
        // the label.
        EXPECT_EQ(alert.lbl_Message->text(), "Instrument not responding");
    }
}

TEST_F(DialogsTest, AlertMessageStyle) {
    Form_Alert alert;
    // The message uses CR LF pairs. The label must hold bare LF, so "\r\n\r\n" becomes "\n\n" and
    // the blank line between the two lines is kept.
    alert.Message = "Line one\r\n\r\nLine two";
    alert.Form_Load();
    const QFont f = alert.lbl_Message->font();
    EXPECT_EQ(f.family(), "Arial");
    EXPECT_EQ(f.pointSize(), 14);
    EXPECT_TRUE(f.bold());
    EXPECT_EQ(alert.lbl_Message->palette().color(QPalette::WindowText), QColor(255, 255, 255));
    EXPECT_EQ(alert.lbl_Message->text(), "Line one\n\nLine two");
    // With plain-text format, characters such as < or & in a message are shown as typed instead of
    // being read as rich text.
    EXPECT_EQ(alert.lbl_Message->textFormat(), Qt::PlainText) << "a message is never markup";
}

TEST_F(DialogsTest, AlertClosesOnEnterReleasedWithoutModifiers) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        bool closes;
    };
    // Keypad Enter arrives with KeypadModifier, and that must count as no modifier. Return with
    // Shift, Ctrl or Alt does not close, and neither do Space or Escape.
    const Case cases[] = {
        {Qt::Key_Return, Qt::NoModifier, true},     {Qt::Key_Enter, Qt::KeypadModifier, true},
        {Qt::Key_Return, Qt::ShiftModifier, false}, {Qt::Key_Return, Qt::ControlModifier, false},
        {Qt::Key_Return, Qt::AltModifier, false},   {Qt::Key_Space, Qt::NoModifier, false},
        {Qt::Key_Escape, Qt::NoModifier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("key %1 mods %2").arg(c.key).arg(c.mods.toInt()).toStdString());
        // Starting from "LOGIN" separates the two outcomes: a dialog still open has set "IDLE",
        // and a closed one has moved on to "ACTIVE".
        g().Station_Status = "LOGIN";
        Form_Alert alert;
        alert.Message = "x";
        alert.Form_Load();
        alert.show();
        QTest::keyPress(&alert, c.key, c.mods);
        EXPECT_TRUE(alert.isVisible()) << "a key going down does not close";
        // The key release alone decides. The check after keyPress shows the press never closes the
        // dialog, even for keys that close on release.
        QTest::keyRelease(&alert, c.key, c.mods);
        EXPECT_EQ(!alert.isVisible(), c.closes);
        EXPECT_EQ(g().Station_Status, c.closes ? "ACTIVE" : "IDLE");
    }
}

// Unlike the alert, the question dialog restores whatever status was there before it opened. Its
// closing also stamps Last_Activity with the clock's current time.
TEST_F(DialogsTest, QuestionRestoresStatusAndCountsClosingAsActivity) {
    for (const char* before : {"ACTIVE", "IDLE", "LOGIN", "HIBERNATE"}) {
        SCOPED_TRACE(before);
        g().Station_Status = before;
        g().Last_Activity = clock.now();
        // The clock moves 120 seconds after the stamp, so the equality check after the dialog can
        // only pass if closing wrote a new stamp.
        clock.advance_seconds(120);
        Form_AlertYesNo q;
        q.Message = "Rerun?";
        then([](QWidget* w) {
            EXPECT_EQ(g().Station_Status, "IDLE");
            QTest::mouseClick(qobject_cast<Form_AlertYesNo*>(w)->lbl_Yes, Qt::LeftButton);
        });
        q.Show_Modal(nullptr);
        EXPECT_EQ(g().Station_Status, before);
        EXPECT_EQ(g().Last_Activity, clock.now());
        EXPECT_EQ(q.intInput, kAnswerYes);
    }
}

TEST_F(DialogsTest, QuestionTapAreasAnswer) {
    struct Case {
        // A pointer to member lets one loop click each of the three tap areas in turn.
        shell::TapLabel* Form_AlertYesNo::*area;
        int16_t answer;
    };
    for (const Case& c : {Case{&Form_AlertYesNo::lbl_Yes, 6}, Case{&Form_AlertYesNo::lbl_no, 7},
                          Case{&Form_AlertYesNo::lbl_exit, 2}}) {
        Form_AlertYesNo q;
        q.Message = "?";
        q.Form_Load();
        q.show();
        // intInput starts at 0, the value the key test below reads as "no answer, still open".
        EXPECT_EQ(q.intInput, 0);
        QTest::mouseClick(q.*c.area, Qt::LeftButton);
        EXPECT_EQ(q.intInput, c.answer);
        EXPECT_FALSE(q.isVisible());
    }
}

// Y, N and O give the same answers as the tap areas (6, 7, 2). They are accepted with no modifier
// or with Alt alone. Control, Shift, Alt with Control, and other keys such as X or Return leave
// intInput at 0 and the dialog visible.
TEST_F(DialogsTest, QuestionKeysWithoutModifierOrWithAltOnly) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int16_t answer;  // 0: ignored, the dialog stays open
    };
    const Case cases[] = {
        {Qt::Key_Y, Qt::NoModifier, 6},
        {Qt::Key_Y, Qt::AltModifier, 6},
        {Qt::Key_Y, Qt::ControlModifier, 0},
        {Qt::Key_Y, Qt::ShiftModifier, 0},
        {Qt::Key_Y, Qt::AltModifier | Qt::ControlModifier, 0},
        {Qt::Key_N, Qt::NoModifier, 7},
        {Qt::Key_N, Qt::AltModifier, 7},
        {Qt::Key_O, Qt::NoModifier, 2},
        {Qt::Key_X, Qt::NoModifier, 0},
        {Qt::Key_Return, Qt::NoModifier, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("key %1 mods %2").arg(c.key).arg(c.mods.toInt()).toStdString());
        Form_AlertYesNo q;
        q.Message = "?";
        q.Form_Load();
        q.show();
        // Unlike the alert, the press alone answers and closes; no release is sent.
        QTest::keyPress(&q, c.key, c.mods);
        EXPECT_EQ(q.intInput, c.answer);
        EXPECT_EQ(q.isVisible(), c.answer == 0);
    }
}

// An iFontSize of 0 means the caller set none, and load writes 14 back into the field. A nonzero
// size is kept as given. Align 0, 1 and 2 give left, right and horizontal centre.
TEST_F(DialogsTest, QuestionTextSizeAndAlignment) {
    struct Case {
        int16_t font_size;
        int16_t align;
        int expected_size;
        Qt::Alignment expected_align;
    };
    const Case cases[] = {
        {0, 0, 14, Qt::AlignLeft},  // nothing set by the caller
        {10, 0, 10, Qt::AlignLeft},
        {11, 1, 11, Qt::AlignRight},
        {14, 2, 14, Qt::AlignHCenter},
    };
    for (const Case& c : cases) {
        Form_AlertYesNo q;
        q.Message = "Place the standard in the JXR.";
        q.iFontSize = c.font_size;
        q.Align = c.align;
        q.Form_Load();
        EXPECT_EQ(q.iFontSize, c.expected_size);
        EXPECT_EQ(q.lbl_Message->font().pointSize(), c.expected_size);
        EXPECT_EQ(q.lbl_Message->font().family(), "Arial");
        EXPECT_TRUE(q.lbl_Message->font().bold());
        // Only the horizontal bits are compared, because the label's alignment may also carry a
        // vertical flag.
        EXPECT_EQ(q.lbl_Message->alignment() & Qt::AlignHorizontal_Mask, c.expected_align);
        EXPECT_EQ(q.lbl_Message->palette().color(QPalette::WindowText), QColor(255, 255, 255));
        EXPECT_EQ(q.lbl_Message->text(), "Place the standard in the JXR.");
    }
}

// Ask_YesNo shows the question left-aligned at the size passed in and returns the answer the
// dialog stored: here the exit area's value. Exactly one "question" dialog is recorded.
TEST_F(DialogsTest, AskYesNoShowsTheQuestionLeftAlignedInTheGivenSize) {
    then([](QWidget* w) {
        auto* q = qobject_cast<Form_AlertYesNo*>(w);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->Align, 0);
        EXPECT_EQ(q->iFontSize, 11);
        QTest::mouseClick(q->lbl_exit, Qt::LeftButton);
    });
    EXPECT_EQ(Ask_YesNo(nullptr, "Run sample 123?", 11), kAnswerExit);
    EXPECT_EQ(count("question"), 1);
}

TEST_F(DialogsTest, AskYesNoWithBlankMessageAsksNothing) {
    // Each kind of blank message returns 0 without opening a dialog: unset, null, empty and
    // all-spaces. All-spaces counting as blank means the text is trimmed before the check.
    for (const platform::Variant& m : {platform::Variant(), platform::Variant::null(),
                                       platform::Variant(""), platform::Variant("   ")}) {
        EXPECT_EQ(Ask_YesNo(nullptr, m, 10), 0);
    }
    EXPECT_TRUE(dialogs.empty());
}

TEST_F(DialogsTest, ShowAlertGoesThroughTheAlertDialog) {
    g().Station_Status = "HIBERNATE";
    // The text reaches the alert unchanged, CR LF pairs and trailing blank lines included.
    Show_Alert("Error[50000]\r\n\r\nRack is locked\r\n\r\n");
    Show_Alert("   ");  // blank: nothing shown
    ASSERT_EQ(count("alert"), 1);
    EXPECT_EQ(alerts()[0], "Error[50000]\r\n\r\nRack is locked\r\n\r\n");
    // While the alert was open the status read "IDLE". After it closed the status is "ACTIVE",
    // even though it started as "HIBERNATE".
    EXPECT_EQ(dialogs[0].status, "IDLE");
    EXPECT_EQ(g().Station_Status, "ACTIVE");
}

// Set_Status writes the lower-cased text to the header status label and returns what the label
// held before. It reads the label itself, so text set directly on it is returned too. A null value
// clears the label.
TEST_F(DialogsTest, SetStatusLowerCasesAndReturnsThePreviousLine) {
    EXPECT_EQ(Set_Status("RETRIEVING RACK INFORMATION"), "");
    EXPECT_EQ(forms().Header().lbl_Status->text(), "retrieving rack information");
    EXPECT_EQ(Set_Status(platform::Variant::null()), "retrieving rack information");
    EXPECT_EQ(forms().Header().lbl_Status->text(), "");
    forms().Header().lbl_Status->setText("Set Directly");
    EXPECT_EQ(Set_Status("x"), "Set Directly");
}

// Set_Font sets family, size, bold and colour on every call, but changes the caption only when the
// caption given is non-empty. The colour goes to the role each control draws text with: WindowText
// for a label, ButtonText for a button, Text for a line edit.
TEST_F(DialogsTest, SetFontSetsEachPropertyAndTheCaptionOnlyWhenGiven) {
    QLabel label("kept");
    Set_Font(&label, "", "Arial", 22, true, QColor(233, 176, 25));
    EXPECT_EQ(label.text(), "kept");
    EXPECT_EQ(label.font().family(), "Arial");
    EXPECT_EQ(label.font().pointSize(), 22);
    EXPECT_TRUE(label.font().bold());
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(233, 176, 25));
    Set_Font(&label, "NEW", "Arial Narrow", 8, false, QColor(1, 2, 3));
    EXPECT_EQ(label.text(), "NEW");
    EXPECT_FALSE(label.font().bold());

    QPushButton button("Login");
    Set_Font(&button, "Go", "Eurostile", 16, true, QColor(233, 176, 25));
    EXPECT_EQ(button.text(), "Go");
    EXPECT_EQ(button.palette().color(QPalette::ButtonText), QColor(233, 176, 25));

    // A control without a caption still gets the font and colour.
    QLineEdit box("typed");
    // A line edit has no caption, so its typed text stays even though a non-empty caption is
    // passed.
    Set_Font(&box, "ignored", "Arial", 30, true, QColor(0, 255, 0));
    EXPECT_EQ(box.text(), "typed");
    EXPECT_EQ(box.font().pointSize(), 30);
    EXPECT_EQ(box.palette().color(QPalette::Text), QColor(0, 255, 0));
}

}  // namespace
}  // namespace shelltest
