/*
 * Builds the on-screen keypad dialog: a scaled keypad picture, a prompt, a CAPS toggle and a
 * QLineEdit, with one transparent tap label per keypad_layout entry stored in lbl_Key at its
 * layout index. Key taps go to lbl_Key_Click, which either inserts the tag's character in the
 * current case or passes a CMD_ word to Do_Command. Enter and Cancel end in Close_Input, which
 * hides the window and sets UserInput and isEntered. An optional MaskStyle, owned by the form
 * through mask_style_, draws hidden characters with the chosen mask.
 */
#include "shell/form_keyinput.h"

#include <QKeyEvent>
#include <QProxyStyle>

#include "platform/seams.h"
#include "platform/variant.h"
#include "shell/dialog_common.h"
#include "shell/pictures.h"
#include "shell/screen_routines.h"
#include "shell/twips.h"

namespace {

// Draws a text box's hidden characters with a chosen mask character instead of the style's own.
class MaskStyle : public QProxyStyle {
  public:
    explicit MaskStyle(QChar mask) : mask_(mask) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override {
        // Only the password-character hint is replaced; every other hint goes to the proxied
        // style.
        if (hint == QStyle::SH_LineEdit_PasswordCharacter) return mask_.unicode();
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }

  private:
    QChar mask_;
};

// Turns a four-number layout array into a rectangle in the order left, top, width, height.
shell::TwipsRect box(const double (&b)[4]) {
    return shell::TwipsRect{b[0], b[1], b[2], b[3]};
}

}  // namespace

Form_KeyInput::Form_KeyInput(QWidget* parent) : QWidget(parent) {
    shell::make_dialog_window(this);
    setWindowTitle("Keypad");
    img_KeyPad = new QLabel(this);
    img_KeyPad->setScaledContents(true);
    img_KeyPad->setPixmap(shell::load_picture(shell::kKeypadPicture));
    shell::set_twips_geometry(img_KeyPad, shell::TwipsRect{0, 0, shell::keypad_width_twips(),
                                                           shell::keypad_height_twips()});

    lbl_Desc = new QLabel(this);
    shell::set_twips_geometry(lbl_Desc, box(shell::kDescBox));
    lbl_Desc->setTextFormat(Qt::PlainText);

    lbl_CAPS = new shell::TapLabel(this);
    shell::set_twips_geometry(lbl_CAPS, box(shell::kCapsBox));
    lbl_CAPS->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lbl_CAPS->set_transparent(true);
    lbl_CAPS->setText("CAPS off");
    // The Tag, not the caption, holds the case state; lbl_Key_Click and Do_Command compare it with
    // "ON" and "OFF".
    lbl_CAPS->Tag = "OFF";

    txt_Input = new QLineEdit(this);
    shell::set_twips_geometry(txt_Input, box(shell::kInputBox));
    txt_Input->setFrame(false);
    txt_Input->setTextMargins(12, 0, 12, 0);
    // The form filters the box's events so that releasing Enter can finish the entry.
    txt_Input->installEventFilter(this);

    for (const shell::KeyPlace& k : shell::keypad_layout()) {
        auto* key = new shell::TapLabel(this);
        shell::set_twips_geometry(key, shell::TwipsRect{k.left, k.top, k.width, k.height});
        key->Tag = k.tag;
        // Keys take no focus, so tapping one leaves the insertion point and any selection in the
        // input box.
        key->setFocusPolicy(Qt::NoFocus);
        key->setCursor(Qt::PointingHandCursor);
        // The index is copied into the lambda, so each key reports its own slot.
        const int index = k.index;
        connect(key, &shell::TapLabel::clicked, this, [this, index] { lbl_Key_Click(index); });
        lbl_Key[static_cast<size_t>(index)] = key;
    }
    // Raised above the key labels created after it, so it is drawn on top of them.
    lbl_CAPS->raise();
}

Form_KeyInput::~Form_KeyInput() {
    // The style is detached before it is deleted, so the line edit no longer refers to it.
    txt_Input->setStyle(nullptr);
    delete mask_style_;
}

void Form_KeyInput::set_PasswordChar(QChar mask) {
    mask_ = mask;
    // A null mask returns to normal echo and leaves any earlier style in place.
    if (mask.isNull()) {
        txt_Input->setEchoMode(QLineEdit::Normal);
        return;
    }
    auto* style = new MaskStyle(mask);
    // The new style is set before the old one is deleted, so the box never holds a freed style.
    txt_Input->setStyle(style);
    delete mask_style_;
    mask_style_ = style;
    txt_Input->setEchoMode(QLineEdit::Password);
}

void Form_KeyInput::Form_Load() {
    loaded_ = true;
    for (shell::TapLabel* key : lbl_Key) key->set_transparent(true);
    lbl_Desc->setAttribute(Qt::WA_TranslucentBackground);
    lbl_Desc->setAutoFillBackground(false);
    isEntered = false;
    // The window takes the keypad picture's size and keeps its current position.
    shell::set_twips_geometry(
        this, shell::TwipsRect{shell::twips_left(this), shell::twips_top(this),
                               shell::twips_width(img_KeyPad), shell::twips_height(img_KeyPad)});
    shell::round_window_corners(this, 18);

    QFont f("Arial");
    f.setPointSize(30);
    f.setBold(true);
    txt_Input->setFont(f);
    QPalette pal = txt_Input->palette();
    pal.setColor(QPalette::Base, QColor(74, 74, 74));
    pal.setColor(QPalette::Text, QColor(0, 255, 0));
    txt_Input->setPalette(pal);

    Set_Font(lbl_Desc, "", "Arial Narrow", 26, true, QColor(255, 255, 255));
    Set_Font(lbl_CAPS, "", "Arial", 18, true, QColor(0, 255, 0));
}

void Form_KeyInput::Show_Modal(QWidget* owner) {
    if (!loaded_) Form_Load();
    shell::centre_on_screen(this, owner);
    platform::show_modal(this, owner);
}

void Form_KeyInput::lbl_Key_Click(int Index) {
    // Indexes outside the key array are ignored.
    if (Index < 0 || Index >= shell::kKeyCount) return;
    const QString tag = lbl_Key[static_cast<size_t>(Index)]->Tag;
    // Any tag containing CMD counts as a command, and the trimmed tag is the command word.
    if (tag.contains("CMD")) {
        Do_Command(platform::trim_blanks(tag));
        return;
    }
    txt_Input->setFocus();
    // With the CAPS tag "ON", a key tagged "a" types "A"; otherwise the character is lowered.
    const QString ch = platform::trim_blanks(tag);
    // insert() puts the text at the insertion point and replaces a selection, as typing does.
    txt_Input->insert(lbl_CAPS->Tag == "ON" ? ch.toUpper() : ch.toLower());
}

void Form_KeyInput::Do_Command(const QString& command) {
    if (command == "CMD_ENTER") {
        Close_Input(true);
    } else if (command == "CMD_CANCEL") {
        Close_Input(false);
    } else if (command == "CMD_DELETE") {
        txt_Input->del();
    } else if (command == "CMD_SPACE") {
        txt_Input->insert(" ");
    } else if (command == "CMD_CAPS") {
        // Any tag other than "OFF" counts as on, so each tap moves the toggle to the other state.
        if (lbl_CAPS->Tag == "OFF") {
            lbl_CAPS->setText("CAPS On");
            lbl_CAPS->Tag = "ON";
        } else {
            lbl_CAPS->setText("CAPS Off");
            lbl_CAPS->Tag = "OFF";
        }
    }
    // "CMD_ALT" and unknown words: nothing.
}

void Form_KeyInput::Close_Input(bool entered) {
    hide();
    if (entered) {
        isEntered = true;
        UserInput = txt_Input->text();
    } else {
        isEntered = false;
        // Cancel clears UserInput, so the caller sees an empty entry.
        UserInput = QString();
    }
}

bool Form_KeyInput::eventFilter(QObject* watched, QEvent* e) {
    if (watched == txt_Input && e->type() == QEvent::KeyRelease) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Acts on release, not press, and skips auto-repeat releases; returning true keeps the
        // event from the box.
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && !k->isAutoRepeat()) {
            Do_Command("CMD_ENTER");
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void Form_KeyInput::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    activateWindow();
    // Focus goes to the input box so that a physical keyboard types into it at once.
    txt_Input->setFocus(Qt::ActiveWindowFocusReason);
}
