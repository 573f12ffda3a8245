#pragma once
// The dialog through which the rack screen chooses its next rack: the outstanding racks of the
// test group (under the rack screen's priority filter) and a number pad to find the rack that
// holds a work order. For PREV and NEXT, and whenever the choice is obvious, it chooses by itself
// one second after it opens, without ever showing. Created per use: the caller sets the inputs,
// calls Show_Modal (which loads it), reads the outputs and destroys it (which unloads it).

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdint>

#include "platform/db.h"
#include "racks/control_array.h"
#include "shell/controls.h"

class Form_Search : public QWidget {
    Q_OBJECT
  public:
    explicit Form_Search(QWidget* parent = nullptr);
    ~Form_Search() override;

    // ---- Inputs
    bool bSearch = false;  // true for a FIND search; kept for the caller, not read here
    int16_t intPriorityWin_Top = 0;
    int16_t intPriorityWin_Left = 0;
    QString sSearchRackName;  // a rack to preselect; "" for none
    QString strAction;        // "FIND", "PREV" or "NEXT"; "" counts as "FIND"
    // ---- Outputs
    int16_t intRackIndex = -1;  // list index of the chosen rack; -1 when none
    QString strRackDesc;        // the chosen rack; "" when none
    QString strWo;              // the work order the number search found
    bool bSampleFound = false;  // the number search found the sample on another rack
    int16_t Items = 0;          // racks in the list
    int16_t ItemCurrent = 0;    // list index of the chosen rack

    // ---- Controls
    QLabel* Image1 = nullptr;       // the dialog's picture with its drawn pad and buttons
    QListWidget* lst_os = nullptr;  // rack descriptions; item data (UserRole) = rack id
    QLineEdit* txt_wo = nullptr;    // the work-order number being typed
    ControlArray<shell::TapLabel, 10> lbl_no;  // the digits of the pad, index = digit
    shell::TapLabel* lbl_Go = nullptr;
    shell::TapLabel* lbl_Clear = nullptr;
    shell::TapLabel* lbl_Refresh = nullptr;
    shell::TapLabel* lbl_getRack = nullptr;
    shell::TapLabel* lbl_exit = nullptr;
    QLabel* lbl_note = nullptr;  // tells why a number search did not change the rack
    QTimer* Timer1 = nullptr;    // the automatic choice

    // Load: pauses the idle check, fills the list and decides whether to choose by itself.
    void Form_Load();
    // Loads the dialog (once) and shows it modally over owner; returns when it has been hidden.
    void Show_Modal(QWidget* owner);
    // Unload: the status word found at load comes back; closing counts as activity.
    void Form_Unload();

    void Timer1_Timer();
    void lst_os_DblClick();
    void lbl_getRack_Click();
    void lbl_Go_Click();
    void lbl_no_Click(int16_t Index);
    void lbl_Clear_Click();
    void lbl_Refresh_Click();
    void lbl_exit_Click();

    // True while the dialog waits for its automatic choice (it stays out of sight).
    bool auto_choice() const { return auto_choice_; }
    bool is_loaded() const { return loaded_; }
    bool is_unloaded() const { return unloaded_; }

  private:
    bool Fill_Rack_List(const QString& test_group);
    QString Find_Neighbour();
    void choose();
    void close_list_rows();

    QString status_found_;
    platform::ResultSet list_rows_;
    QString found_rack_;
    QString match_index_;  // index (as text) of the entry equal to sSearchRackName; "" for none
    bool auto_choice_ = false;
    bool loaded_ = false;
    bool unloaded_ = false;
};

// The work order as the number search sends it: the last 8 characters of "00000000" + text.
QString padded_work_order(const QString& text);
