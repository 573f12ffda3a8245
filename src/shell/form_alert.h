#pragma once
// The one-button message dialog: a picture with a drawn OK button, the message over it, and a
// transparent tap area on the button. Created per message, shown modally, unloaded by its caller.

#include <QLabel>
#include <QString>
#include <QWidget>

#include "shell/controls.h"

class Form_Alert : public QWidget {
    Q_OBJECT
  public:
    explicit Form_Alert(QWidget* parent = nullptr);
    ~Form_Alert() override;

    QString Message;  // set before showing

    QLabel* img_Background = nullptr;
    QLabel* lbl_Message = nullptr;
    shell::TapLabel* lbl_ok = nullptr;

    // Load: the idle check pauses ("IDLE") and the message is styled and shown.
    void Form_Load();
    // Loads the dialog (once) and shows it modally over owner; returns when it has closed.
    void Show_Modal(QWidget* owner);
    void lbl_ok_Click();

    bool is_loaded() const { return loaded_; }
    bool is_unloaded() const { return unloaded_; }

  protected:
    void keyReleaseEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

  private:
    void close_dialog();
    // Unload: the status word becomes "ACTIVE", whatever it was.
    void Form_Unload();
    bool loaded_ = false;
    bool unloaded_ = false;
};
