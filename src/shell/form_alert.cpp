/*
 * The message dialog builds its picture, message label and transparent OK tap area in the
 * constructor. Form_Load styles and fills the message. Show_Modal loads the dialog if needed,
 * centres it and blocks until it closes. Station_Status reads IDLE while the dialog is loaded and
 * ACTIVE after unload.
 */
#include "shell/form_alert.h"

#include <QKeyEvent>

#include "data/globals.h"
#include "platform/seams.h"
#include "shell/dialog_common.h"
#include "shell/pictures.h"
#include "shell/screen_routines.h"

Form_Alert::Form_Alert(QWidget* parent) : QWidget(parent) {
    shell::make_dialog_window(this);
    setWindowTitle("Message");
    const shell::AlertLayout layout;
    setFixedSize(layout.size);
    // Called after setFixedSize because the mask takes the window's size at that moment.
    shell::round_window_corners(this, 16);
    img_Background = new QLabel(this);
    img_Background->setGeometry(0, 0, layout.size.width(), layout.size.height());
    img_Background->setPixmap(shell::load_picture(shell::kAlertPicture));
    img_Background->setScaledContents(true);

    lbl_Message = new QLabel(this);
    lbl_Message->setGeometry(layout.message);
    lbl_Message->setTextFormat(Qt::PlainText);
    lbl_Message->setWordWrap(true);
    lbl_Message->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lbl_Message->setAttribute(Qt::WA_TranslucentBackground);

    lbl_ok = new shell::TapLabel(this);
    lbl_ok->setGeometry(layout.ok);
    lbl_ok->set_transparent(true);
    lbl_ok->setCursor(Qt::PointingHandCursor);
    connect(lbl_ok, &shell::TapLabel::clicked, this, &Form_Alert::lbl_ok_Click);
}

Form_Alert::~Form_Alert() {
    // A dialog that its caller unloads while it is still open runs its unload code now.
    if (loaded_ && !unloaded_) Form_Unload();
}

void Form_Alert::Form_Load() {
    loaded_ = true;
    g().Station_Status = "IDLE";
    Set_Font(lbl_Message, "", "Arial", 14, true, g().clr_White);
    lbl_Message->setText(shell::display_text(Message));
}

void Form_Alert::Show_Modal(QWidget* owner) {
    if (!loaded_) Form_Load();
    shell::centre_on_screen(this, owner);
    platform::show_modal(this, owner);
}

void Form_Alert::lbl_ok_Click() {
    close_dialog();
}

void Form_Alert::keyReleaseEvent(QKeyEvent* e) {
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    const auto held = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    // Enter closes the dialog only on its release, never on key repeat, and only when no Shift,
    // Ctrl or Alt is held.
    if (enter && !e->isAutoRepeat() && held == Qt::NoModifier) {
        close_dialog();
        return;
    }
    QWidget::keyReleaseEvent(e);
}

void Form_Alert::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Taking focus on show lets Enter reach keyReleaseEvent without a tap first.
    activateWindow();
    setFocus(Qt::ActiveWindowFocusReason);
}

void Form_Alert::close_dialog() {
    if (!unloaded_) Form_Unload();
    // Hidden, not deleted: the caller still owns the dialog and unloads it.
    hide();
}

void Form_Alert::Form_Unload() {
    unloaded_ = true;
    g().Station_Status = "ACTIVE";
}
