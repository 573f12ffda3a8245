/*
 * Shared screen helpers. Set_Font styles any widget and sets captions only on labels and buttons.
 * Ask_YesNo runs the Yes/No dialog modally and returns its answer. Set_Status writes the header's
 * status line. install_alert_presenter routes alert messages to a fresh alert dialog.
 */
#include "shell/screen_routines.h"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

#include "data/messages.h"
#include "shell/form_alert.h"
#include "shell/form_alert_yesno.h"
#include "shell/form_header.h"
#include "shell/forms.h"

void Set_Font(QWidget* control, const QString& caption, const QString& font_name, int16_t font_size,
              bool bold, const QColor& fore_colour) {
    if (!control) return;
    QFont f = control->font();
    f.setFamily(font_name);
    f.setBold(bold);
    QPalette pal = control->palette();
    // Only the Active and Inactive groups get the colour, so a disabled control keeps the
    // palette's disabled colour.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
        pal.setColor(QPalette::Active, role, fore_colour);
        pal.setColor(QPalette::Inactive, role, fore_colour);
    }
    control->setPalette(pal);
    // A font_size of zero or below keeps the control's current size.
    if (font_size > 0) f.setPointSize(font_size);
    control->setFont(f);
    if (caption.isEmpty()) return;
    if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(caption);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(caption);
    }
}

int16_t Ask_YesNo(QWidget* owner, const platform::Variant& message, int16_t font_size) {
    // A null or empty message and one of only blanks both return 0 before any dialog is built.
    if (message.is_null() || message.is_empty()) return 0;
    const QString text = message.to_text();
    if (platform::trim_blanks(text).isEmpty()) return 0;
    Form_AlertYesNo dialog;
    dialog.Message = text;
    dialog.Align = 0;
    dialog.iFontSize = font_size;
    dialog.Show_Modal(owner);
    // The result is whatever the dialog left in intInput when its modal run ended.
    return dialog.intInput;
}

QString Set_Status(const platform::Variant& text) {
    // Calling Header() creates and loads the header the first time, so the first status message
    // also brings the header into being.
    QLabel* status = forms().Header().lbl_Status;
    const QString previous = status->text();
    const QString value = text.is_null() || text.is_empty() ? QString() : text.to_text();
    status->setText(value.toLower());
    return previous;
}

void install_alert_presenter() {
    // Each message gets its own alert dialog with no owner, shown modally, so the call returns
    // only after it is dismissed.
    set_alert_presenter([](const QString& message) {
        Form_Alert alert;
        alert.Message = message;
        alert.Show_Modal(nullptr);
    });
}
