#pragma once
// The question dialog: a picture with drawn Yes, No and Exit buttons, the question over it and a
// transparent tap area on each button. Created per question, shown modally, read and unloaded by
// its caller.

#include <QLabel>
#include <QString>
#include <QWidget>
#include <cstdint>

#include "shell/controls.h"

class Form_AlertYesNo : public QWidget {
    Q_OBJECT
  public:
    explicit Form_AlertYesNo(QWidget* parent = nullptr);
    ~Form_AlertYesNo() override;

    QString Message;
    int16_t intInput = 0;     // 6 Yes, 7 No, 2 Exit; 0 until a button is chosen
    int16_t Align = 0;        // 0 left, 1 right, 2 centred
    int16_t iFontSize = 0;    // 0: 14
    int16_t intWin_Left = 0;  // kept for callers; the dialog places itself
    int16_t intWin_Top = 0;

    QLabel* img_Background = nullptr;
    QLabel* lbl_Message = nullptr;
    shell::TapLabel* lbl_Yes = nullptr;
    shell::TapLabel* lbl_no = nullptr;
    shell::TapLabel* lbl_exit = nullptr;

    // Load: remembers the status word and pauses the idle check; styles and shows the question.
    void Form_Load();
    // Loads the dialog (once) and shows it modally over owner; returns when it has closed.
    void Show_Modal(QWidget* owner);
    void lbl_Yes_Click();
    void lbl_no_Click();
    void lbl_exit_Click();

    bool is_loaded() const { return loaded_; }
    bool is_unloaded() const { return unloaded_; }

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

  private:
    void answer(int16_t code);
    // Unload: the remembered status word comes back and closing counts as activity.
    void Form_Unload();
    QString status_found_;
    bool loaded_ = false;
    bool unloaded_ = false;
};
