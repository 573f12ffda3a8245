#pragma once
// The on-screen keyboard: a keyboard picture with an input box and a prompt above the keys, and 53
// transparent key labels over the drawn keys. Each label's tag is the character it types or a
// command word "CMD_...". A physical keyboard types into the input box as usual; releasing Enter
// there finishes the entry. Created for one entry, shown modally, read and unloaded by its caller.

#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QWidget>
#include <array>

#include "shell/controls.h"
#include "shell/keypad_layout.h"

class QStyle;

class Form_KeyInput : public QWidget {
    Q_OBJECT
  public:
    explicit Form_KeyInput(QWidget* parent = nullptr);
    ~Form_KeyInput() override;

    QString UserInput;       // the entry after Enter; "" after Cancel
    bool isEntered = false;  // true when the keypad closed with Enter

    QLineEdit* txt_Input = nullptr;
    QLabel* lbl_Desc = nullptr;
    shell::TapLabel* lbl_CAPS = nullptr;  // caption "CAPS off"/"CAPS On"/"CAPS Off", tag "OFF"/"ON"
    std::array<shell::TapLabel*, shell::kKeyCount> lbl_Key{};
    QLabel* img_KeyPad = nullptr;

    // Shows typed characters as this character (the login uses '*'); a null character shows them.
    void set_PasswordChar(QChar mask);
    QChar PasswordChar() const { return mask_; }

    void Form_Load();
    // Loads the keypad (once) and shows it modally over owner; returns when the entry has ended.
    void Show_Modal(QWidget* owner);

    void lbl_Key_Click(int Index);
    void Do_Command(const QString& command);
    void Close_Input(bool entered);

    bool is_loaded() const { return loaded_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

  private:
    QChar mask_;
    QStyle* mask_style_ = nullptr;
    bool loaded_ = false;
};
