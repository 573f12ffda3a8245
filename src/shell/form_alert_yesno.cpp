/*
 * Asks a question with Yes, No and Exit answers in a fixed-size modal dialog. The constructor
 * builds the background picture, the plain-text message label and three transparent tap areas from
 * AlertYesNoLayout. Show_Modal runs Form_Load once, which saves the global station status and sets
 * it to "IDLE". Every answer, whether tapped or typed as Y, N or O, goes through answer().
 * answer() stores the code in intInput, restores the saved status through Form_Unload and hides
 * the window.
 */
#include "shell/form_alert_yesno.h"

#include <QKeyEvent>

#include "data/globals.h"
#include "platform/seams.h"
#include "shell/dialog_common.h"
#include "shell/pictures.h"
#include "shell/screen_routines.h"

namespace {
// Builds a click target over one region of the background picture: transparent so the drawn button
// shows through, with a hand cursor, and owned by the parent.
shell::TapLabel* tap_area(QWidget* parent, const QRect& r) {
    auto* l = new shell::TapLabel(parent);
    l->setGeometry(r);
    l->set_transparent(true);
    l->setCursor(Qt::PointingHandCursor);
    return l;
}
}  // namespace

Form_AlertYesNo::Form_AlertYesNo(QWidget* parent) : QWidget(parent) {
    shell::make_dialog_window(this);
    setWindowTitle("Question");
    const shell::AlertYesNoLayout layout;
    setFixedSize(layout.size);
    shell::round_window_corners(this, 16);
    img_Background = new QLabel(this);
    img_Background->setGeometry(0, 0, layout.size.width(), layout.size.height());
    img_Background->setPixmap(shell::load_picture(shell::kAlertYesNoPicture));
    img_Background->setScaledContents(true);

    lbl_Message = new QLabel(this);
    lbl_Message->setGeometry(layout.message);
    // Plain text, so a message that contains markup characters is shown as written.
    lbl_Message->setTextFormat(Qt::PlainText);
    lbl_Message->setWordWrap(true);
    lbl_Message->setAttribute(Qt::WA_TranslucentBackground);

    lbl_Yes = tap_area(this, layout.yes);
    lbl_no = tap_area(this, layout.no);
    lbl_exit = tap_area(this, layout.exit);
    connect(lbl_Yes, &shell::TapLabel::clicked, this, &Form_AlertYesNo::lbl_Yes_Click);
    connect(lbl_no, &shell::TapLabel::clicked, this, &Form_AlertYesNo::lbl_no_Click);
    connect(lbl_exit, &shell::TapLabel::clicked, this, &Form_AlertYesNo::lbl_exit_Click);
}

Form_AlertYesNo::~Form_AlertYesNo() {
    // Only a dialog that was loaded but never answered still holds the saved status, so destroying
    // it unanswered restores the status instead of leaving "IDLE" behind.
    if (loaded_ && !unloaded_) Form_Unload();
}

void Form_AlertYesNo::Form_Load() {
    loaded_ = true;
    status_found_ = g().Station_Status;
    g().Station_Status = "IDLE";
    // Zero means no size was chosen and falls back to 14 points.
    if (iFontSize == 0) iFontSize = 14;
    // Align values other than 1 or 2 fall back to left; for example, 5 gives AlignLeft.
    Qt::Alignment h = Qt::AlignLeft;
    if (Align == 1) h = Qt::AlignRight;
    if (Align == 2) h = Qt::AlignHCenter;
    lbl_Message->setAlignment(h | Qt::AlignVCenter);
    Set_Font(lbl_Message, "", "Arial", iFontSize, true, g().clr_White);
    lbl_Message->setText(shell::display_text(Message));
}

void Form_AlertYesNo::Show_Modal(QWidget* owner) {
    // Loading happens only once, so a second Show_Modal keeps the status saved by the first.
    if (!loaded_) Form_Load();
    shell::centre_on_screen(this, owner);
    platform::show_modal(this, owner);
}

void Form_AlertYesNo::lbl_Yes_Click() {
    answer(kAnswerYes);
}
void Form_AlertYesNo::lbl_no_Click() {
    answer(kAnswerNo);
}
void Form_AlertYesNo::lbl_exit_Click() {
    answer(kAnswerExit);
}

void Form_AlertYesNo::keyPressEvent(QKeyEvent* e) {
    // Only with no modifier, or Alt alone, so that Ctrl+Y or Shift+N are not taken as answers.
    const auto held = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier |
                                        Qt::MetaModifier);
    if (held == Qt::NoModifier || held == Qt::AltModifier) {
        switch (e->key()) {
            case Qt::Key_Y:
                answer(kAnswerYes);
                return;
            case Qt::Key_N:
                answer(kAnswerNo);
                return;
            case Qt::Key_O:
                answer(kAnswerExit);
                return;
            default:
                break;
        }
    }
    // Other keys, and Y, N or O held with Shift, Ctrl or Meta, go to the base class.
    QWidget::keyPressEvent(e);
}

void Form_AlertYesNo::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Activating and focusing the window on show lets the Y, N and O keys reach it without a click
    // first.
    activateWindow();
    setFocus(Qt::ActiveWindowFocusReason);
}

void Form_AlertYesNo::answer(int16_t code) {
    // Once unloaded, later answers are ignored, so a key press arriving after a tap cannot replace
    // the first choice or restore the status again.
    if (unloaded_) return;
    intInput = code;
    Form_Unload();
    // Hiding ends the modal show, while the object stays alive for the caller to read intInput.
    hide();
}

void Form_AlertYesNo::Form_Unload() {
    unloaded_ = true;
    g().Station_Status = status_found_;
    g().Last_Activity = platform::now();
}
