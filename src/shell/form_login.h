#pragma once
// The station's first screen and the keeper of who is logged in: a full-screen black window with
// the splash picture and the "Login" and "Exit" buttons. It checks the password typed on the
// keypad, brings up the working screens, puts the station to sleep after five minutes without
// activity, and is the one place the program ends from.

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "shell/controls.h"

class Form_Login : public QWidget {
    Q_OBJECT
  public:
    explicit Form_Login(QWidget* parent = nullptr);

    bool Positions_Unsaved = true;
    bool Login_Ok = false;

    // Positions of the working screens at the moment of hibernation (twips): tops as they were,
    // lefts rounded to whole numbers.
    double saved_Header_Top = 0, saved_Rack_Top = 0, saved_Test_Top = 0;
    int16_t saved_Header_Left = 0, saved_Rack_Left = 0, saved_Test_Left = 0;

    QLabel* img_Login_ = nullptr;
    QPushButton* cmd_Login = nullptr;
    QPushButton* cmd_Exit = nullptr;
    QTimer* Timer1 = nullptr;  // the idle check, every 60 s

    void Form_Load();
    void cmd_Login_Click();
    void cmd_Exit_Click();
    void Timer1_Timer();

    void showSplash();
    void Hibernate();
    void reAlign_Forms();
    void App_Exit();
    // The program is ending: App_Exit was called. Later exits and logins do nothing.
    bool is_exiting() const { return exiting_; }

    // Shows the screen over the whole screen (or as a normal window when windowed).
    void show_full_screen(bool windowed);

  private:
    void Go_Hibernate();
    void bring_up_station();
    QString previous_status_;
    bool exiting_ = false;
};

namespace shell {
// How the program ends (the application's exit by default); tests record the call instead.
void set_exit_hook(std::function<void(int code)> hook);
// The message when the laboratory database cannot be reached during the password check.
inline constexpr const char* kDatabaseUnreachable =
    "The laboratory database cannot be reached. Please try again or call the laboratory's IT "
    "staff.";
inline constexpr const char* kInvalidLogin = "Invalid login provided, please try again.";
}  // namespace shell
