#include "shell/form_login.h"

#include <QCoreApplication>

#include "data/config.h"
#include "data/globals.h"
#include "data/messages.h"
#include "data/shared.h"
#include "platform/errors.h"
#include "platform/seams.h"
#include "platform/variant.h"
#include "shell/employee.h"
#include "shell/form_header.h"
#include "shell/form_keyinput.h"
#include "shell/forms.h"
#include "shell/pictures.h"
#include "shell/screen_routines.h"
#include "shell/twips.h"

namespace shell {
namespace {
std::function<void(int)>& exit_hook() {
    static std::function<void(int)> hook;
    return hook;
}
}  // namespace
void set_exit_hook(std::function<void(int)> hook) {
    exit_hook() = std::move(hook);
}
}  // namespace shell

namespace {
constexpr int kIdleCheckMs = 60000;
constexpr qint64 kIdleLimitSeconds = 300;
constexpr qint64 kHibernateBackdateSeconds = 600;
// Designed size of the two buttons (twips); they sit side by side on the splash picture's top band.
constexpr double kButtonWidth = 2100;
constexpr double kButtonHeight = 780;
constexpr double kButtonGap = 150;

int16_t rounded_left(double twips) {
    return platform::Variant(twips).to_int16();
}

void style_button(QPushButton* b) {
    b->setFocusPolicy(Qt::StrongFocus);
    b->setCursor(Qt::PointingHandCursor);
    // Look of a touch button on black; caption font and colour come from Set_Font.
    b->setStyleSheet(
        "QPushButton { background-color: #1B2A38; border: 2px solid #57636E; border-radius: 10px; }"
        "QPushButton:focus { border-color: #E9B019; }"
        "QPushButton:pressed { background-color: #2C3D4D; }");
}
}  // namespace

Form_Login::Form_Login(QWidget* parent) : QWidget(parent) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowTitle("JXR Station");
    setAutoFillBackground(true);

    img_Login_ = new QLabel(this);
    const QPixmap splash = shell::load_picture(shell::kSplashPicture);
    img_Login_->setPixmap(splash);
    img_Login_->setScaledContents(true);
    shell::set_twips_geometry(img_Login_, shell::TwipsRect{0, 0, shell::px_to_twips(splash.width()),
                                                           shell::px_to_twips(splash.height())});

    // Designed places: both buttons centred on the screen, "Login" left of "Exit".
    const double centre = shell::screen_width_twips() / 2;
    cmd_Login = new QPushButton("Login", this);
    shell::set_twips_geometry(cmd_Login, shell::TwipsRect{centre - kButtonGap / 2 - kButtonWidth, 0,
                                                          kButtonWidth, kButtonHeight});
    cmd_Exit = new QPushButton("Exit", this);
    shell::set_twips_geometry(
        cmd_Exit, shell::TwipsRect{centre + kButtonGap / 2, 0, kButtonWidth, kButtonHeight});
    style_button(cmd_Login);
    style_button(cmd_Exit);
    setTabOrder(cmd_Login, cmd_Exit);

    Timer1 = new QTimer(this);
    Timer1->setInterval(kIdleCheckMs);
    Timer1->stop();

    connect(cmd_Login, &QPushButton::clicked, this,
            [this] { shell::handle_event([this] { cmd_Login_Click(); }); });
    connect(cmd_Exit, &QPushButton::clicked, this,
            [this] { shell::handle_event([this] { cmd_Exit_Click(); }); });
    connect(Timer1, &QTimer::timeout, this,
            [this] { shell::handle_event([this] { Timer1_Timer(); }); });
}

void Form_Login::Form_Load() {
    Positions_Unsaved = true;
    g().Conn_String = Station_Conn_String();
    Init_Colors();
    g().Station_Status = "IDLE";
    g().Last_Activity = platform::now();
    g().Debug_Mode = false;

    shell::set_twips_geometry(
        this, shell::TwipsRect{0, 0, shell::screen_width_twips(), shell::screen_height_twips()});
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0, 0, 0));
    setPalette(pal);

    const double form_w = shell::twips_width(this);
    const double form_h = shell::twips_height(this);
    shell::set_twips_top(img_Login_, form_h * 0.5 - shell::twips_height(img_Login_) * 0.5);
    shell::set_twips_left(img_Login_, form_w * 0.5 - shell::twips_width(img_Login_) * 0.5);

    shell::set_twips_top(cmd_Login, shell::twips_top(img_Login_));
    shell::set_twips_top(cmd_Exit, shell::twips_top(cmd_Login));
    cmd_Login->raise();
    cmd_Exit->raise();
    Set_Font(cmd_Login, "", "Eurostile", 16, true, g().clr_Gold);
    Set_Font(cmd_Exit, "", "Eurostile", 16, true, g().clr_Gold);
}

void Form_Login::show_full_screen(bool windowed) {
    if (windowed) {
        setWindowFlags(Qt::Window);
        showNormal();
    } else {
        showFullScreen();
    }
    raise();
    activateWindow();
    cmd_Login->setFocus();
}

void Form_Login::cmd_Login_Click() {
    // The program is ending: the station is not brought up again under its close-down.
    if (exiting_) return;
    const QString previous = g().Station_Status;
    g().Station_Status = "LOGIN";
    // Back to the state before the attempt: the station stays as it was (asleep, or not yet up).
    auto give_up = [this, previous] {
        g().Station_Status = previous;
        if (previous != "ACTIVE") Timer1->stop();
    };

    for (;;) {
        bool database_down = false;
        QString entry;
        if (g().Debug_Mode) {
            Timer1->start();
            entry = station_config().debug_password;
            try {
                Login_Ok = the_Employee().Login(entry);
            } catch (const platform::RuntimeError&) {
                database_down = true;
                Login_Ok = false;
            }
            forms().Header().showUser();
        } else {
            Form_KeyInput keypad;
            keypad.set_PasswordChar('*');
            keypad.lbl_Desc->setText("Enter Password");
            keypad.Show_Modal(this);
            entry = keypad.UserInput;
            if (!platform::trim_blanks(entry).isEmpty()) {
                try {
                    Login_Ok = the_Employee().Login(entry);
                } catch (const platform::RuntimeError&) {
                    database_down = true;
                    Login_Ok = false;
                }
                forms().Header().showUser();
            }
        }  // the keypad is unloaded here in any case

        if (platform::trim_blanks(entry).isEmpty()) {  // cancelled
            give_up();
            return;
        }
        if (database_down) {
            // Not the technician's fault: say so, and leave the station as it was.
            Show_Alert(QString(shell::kDatabaseUnreachable));
            give_up();
            return;
        }
        if (!Login_Ok) {
            Show_Alert(QString(shell::kInvalidLogin));
            if (g().Debug_Mode) {  // the fixed password will not change on a retry
                give_up();
                return;
            }
            // The alert leaves "ACTIVE" behind; the attempt is still under way, so the idle check
            // must not put the station to sleep while the keypad is open again.
            g().Station_Status = "LOGIN";
            continue;
        }
        break;
    }

    try {
        bring_up_station();
    } catch (const platform::RuntimeError& e) {
        // A working screen failed to come up: keep the login screen usable instead of leaving the
        // technician in front of an empty screen.
        Show_Alert(QString("The station could not be started: ") + e.description());
        show();
        raise();
        give_up();
    }
}

void Form_Login::bring_up_station() {
    hide();
    reAlign_Forms();
    forms().Test().Show();
    forms().Test().ReActivate();
    forms().Header().show();
    forms().Rack().Show(this);
    forms().Test().img_Connect_Click(0);

    Positions_Unsaved = false;
    Timer1->start();
    g().Station_Status = "ACTIVE";
    g().Last_Activity = platform::now();
}

void Form_Login::cmd_Exit_Click() {
    App_Exit();
}

void Form_Login::App_Exit() {
    // A second exit while the first is under way (a double tap lands in the first one's wait for
    // the instrument) does nothing.
    if (exiting_) return;
    exiting_ = true;
    // Only the instrument station takes leave (of the instrument and the serial port); nothing else
    // runs its unload code, and neither the rack nor the database is touched. A tap that lands in
    // a wait (the connect, a reading) has the waiting code below it: the program ends once that
    // wait has returned, and the pump tells every running wait to end.
    platform::after_waits([] {
        forms().unload_Test();
        if (shell::exit_hook()) {
            shell::exit_hook()(0);
        } else {
            QCoreApplication::exit(0);
        }
    });
}

void Form_Login::Timer1_Timer() {
    if (g().Station_Status != "ACTIVE") return;
    if (g().Last_Activity.secsTo(platform::now()) >= kIdleLimitSeconds) Go_Hibernate();
}

void Form_Login::showSplash() {
    Go_Hibernate();
}

void Form_Login::Hibernate() {
    g().Last_Activity = platform::now().addSecs(-kHibernateBackdateSeconds);
}

void Form_Login::Go_Hibernate() {
    Form_Header& header = forms().Header();
    RackScreen& rack = forms().Rack();
    TestScreen& test = forms().Test();
    saved_Header_Top = shell::twips_top(&header);
    saved_Header_Left = rounded_left(shell::twips_left(&header));
    saved_Rack_Top = rack.Top();
    saved_Rack_Left = rounded_left(rack.Left());
    saved_Test_Top = test.Top();
    saved_Test_Left = rounded_left(test.Left());

    show();
    raise();
    activateWindow();
    g().Station_Status = "HIBERNATE";
    test.Hibernate();
    test.Hide();
    rack.Hide();
    header.hide();
}

void Form_Login::reAlign_Forms() {
    if (Positions_Unsaved) return;
    forms().Test().Move(saved_Test_Left, saved_Test_Top);
    shell::move_twips(&forms().Header(), saved_Header_Left, saved_Header_Top);
    forms().Rack().Move(saved_Rack_Left, saved_Rack_Top);
}
