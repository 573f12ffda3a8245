// The login screen: start-up state, the password loop, cancelling, a database that cannot be
// reached, and the order in which the working screens come up.

#include "shell_fixture.h"

namespace shelltest {
namespace {

// The stored names are in capitals with stray blanks; the header shows them trimmed, lower-cased
// and joined by one space.
class LoginTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        use_fake_screens();
        db.employees["pq2024"] = LabEmployee{417, "ANNA ", " MARSH", " LAB ", 0};
    }
    Form_Login& login() { return forms().Login(); }
    // Logs in with the keypad (first attempt accepted) and clears the journal and dialog list.
    void log_in() {
        then_type("pq2024");
        login().cmd_Login_Click();
        ASSERT_EQ(g().Station_Status, "ACTIVE");
        journal.clear();
        dialogs.clear();
    }
    PasswordDb db;
};

// Start-up leaves the station IDLE with the one-minute idle check stopped; Positions_Unsaved stays
// set until the first login.
TEST_F(LoginTest, StartUpLeavesLoginScreenIdleWithIdleCheckOff) {
    Form_Login& l = login();
    EXPECT_EQ(g().Station_Status, "IDLE");
    EXPECT_FALSE(l.Timer1->isActive());
    EXPECT_EQ(l.Timer1->interval(), 60000);
    EXPECT_TRUE(l.Positions_Unsaved);
    EXPECT_FALSE(g().Debug_Mode);
    EXPECT_EQ(g().Last_Activity, clock.now());
    EXPECT_EQ(g().Conn_String, Station_Conn_String());
    EXPECT_EQ(g().clr_Gold, QColor(233, 176, 25));  // colours filled

    // Full screen, black, splash centred, buttons on the splash's top edge with their captions.
    EXPECT_EQ(l.geometry(), QGuiApplication::primaryScreen()->geometry());
    EXPECT_EQ(l.palette().color(QPalette::Window), QColor(0, 0, 0));
    const shell::TwipsRect pic = shell::twips_geometry(l.img_Login_);
    // Centred: the top is half the screen height minus half the picture height, and the left is
    // worked out the same way from the widths.
    EXPECT_DOUBLE_EQ(pic.top, shell::twips_height(&l) * 0.5 - pic.height * 0.5);
    EXPECT_DOUBLE_EQ(pic.left, shell::twips_width(&l) * 0.5 - pic.width * 0.5);
    EXPECT_DOUBLE_EQ(shell::twips_top(l.cmd_Login), pic.top);
    EXPECT_DOUBLE_EQ(shell::twips_top(l.cmd_Exit), pic.top);
    // The Login button ends before the Exit button begins.
    EXPECT_LT(l.cmd_Login->x() + l.cmd_Login->width(), l.cmd_Exit->x());
    for (QPushButton* b : {l.cmd_Login, l.cmd_Exit}) {
        EXPECT_EQ(b->font().family(), "Eurostile");
        EXPECT_EQ(b->font().pointSize(), 16);
        EXPECT_TRUE(b->font().bold());
        EXPECT_EQ(b->palette().color(QPalette::ButtonText), QColor(233, 176, 25));
    }
    EXPECT_EQ(l.cmd_Login->text(), "Login");
    EXPECT_EQ(l.cmd_Exit->text(), "Exit");
    EXPECT_FALSE(forms().test_loaded());
}

// The clock is moved 42 s first, so Last_Activity matching now shows the login itself stamps it
// and start-up does not.
TEST_F(LoginTest, AcceptedPasswordBringsUpTheStationInOrder) {
    login().show();
    clock.advance_seconds(42);
    then_type("pq2024");
    login().cmd_Login_Click();

    // The prompt and the LOGIN status are recorded as they were when the keypad opened.
    ASSERT_EQ(count("keypad"), 1);
    EXPECT_EQ(dialogs[0].text, "Enter Password");
    EXPECT_EQ(dialogs[0].status, "LOGIN");
    // Expected order: the instrument screen loads, shows and reactivates before the rack loads and
    // shows under the login screen, and the instrument is connected last.
    EXPECT_EQ(journal,
              QStringList({"Test.Form_Load", "Test.Show", "Test.ReActivate", "Rack.Form_Load",
                           "Rack.Show(owner=login)", "Test.img_Connect_Click(0)"}));
    EXPECT_FALSE(login().isVisible());
    EXPECT_TRUE(forms().Header().isVisible());
    EXPECT_EQ(g().Station_Status, "ACTIVE");
    EXPECT_TRUE(login().Timer1->isActive());
    EXPECT_FALSE(login().Positions_Unsaved);
    EXPECT_EQ(g().Last_Activity, clock.now());
    EXPECT_TRUE(login().Login_Ok);
    EXPECT_EQ(the_Employee().Emp_Num, 417);
    EXPECT_EQ(forms().Header().lbl_UserDesc->text(), "anna marsh");
    EXPECT_TRUE(alerts().isEmpty());
    // The password went to the database as typed, between quotes.
    ASSERT_EQ(db.statements.size(), 1);
    EXPECT_TRUE(db.statements[0].contains("@UserPassword = 'pq2024'"));
}

// The password keypad must mask its input: two taps show two stars, and the callback then cancels.
TEST_F(LoginTest, KeypadIsMaskedAndPromptsForThePassword) {
    then([](QWidget* w) {
        auto* k = qobject_cast<Form_KeyInput*>(w);
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->PasswordChar(), QChar('*'));
        EXPECT_EQ(k->txt_Input->echoMode(), QLineEdit::Password);
        tap_key(k, "P");
        tap_key(k, "Q");
        EXPECT_EQ(k->txt_Input->displayText(), "**");
        tap_key(k, "CMD_CANCEL");
    });
    login().cmd_Login_Click();
    EXPECT_EQ(count("keypad"), 1);
}

// Two wrong entries give two alerts and three keypads; the third entry is accepted.
TEST_F(LoginTest, WrongPasswordAlertsAndAsksAgainUntilAccepted) {
    then_type("wrong1");
    then_ok();
    then_type("wrong2");
    then_ok();
    then_type("pq2024");
    login().cmd_Login_Click();

    EXPECT_EQ(count("keypad"), 3);
    EXPECT_EQ(alerts(), QStringList({shell::kInvalidLogin, shell::kInvalidLogin}));
    // The alert leaves "ACTIVE" behind; the attempt is still under way when the keypad reopens.
    EXPECT_EQ(dialogs[2].kind, "keypad");
    EXPECT_EQ(dialogs[2].status, "LOGIN");
    EXPECT_EQ(g().Station_Status, "ACTIVE");
    EXPECT_EQ(the_Employee().Emp_Num, 417);
    EXPECT_TRUE(journal.contains("Test.img_Connect_Click(0)"));
}

// A cancel, an empty entry and an entry of blanks are all treated alike: no password check, no
// screens loaded and no idle check started.
TEST_F(LoginTest, CancelOrBlankEntryAtFirstLoginChangesNothing) {
    struct Case {
        const char* name;
        std::function<void()> script;
    };
    const std::vector<Case> cases = {
        {"cancel after typing",
         [this] {
             then([](QWidget* w) {
                 auto* k = qobject_cast<Form_KeyInput*>(w);
                 tap_key(k, "P");
                 tap_key(k, "CMD_CANCEL");
             });
         }},
        {"enter on an empty box", [this] { then_type(""); }},
        {"only blanks", [this] { then_type("   "); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.script();
        login().cmd_Login_Click();
        EXPECT_EQ(g().Station_Status, "IDLE");
        EXPECT_FALSE(login().Timer1->isActive());
        EXPECT_TRUE(alerts().isEmpty());
        EXPECT_TRUE(db.statements.isEmpty()) << "no password check for an empty entry";
        EXPECT_FALSE(forms().test_loaded());
        EXPECT_TRUE(login().Positions_Unsaved);
        // Cleared so the next case counts only its own dialogs and alerts.
        dialogs.clear();
    }
}

// A cancel while asleep stops the idle check, leaves the station asleep and brings up no screen.
TEST_F(LoginTest, CancelDuringHibernationKeepsTheStationAsleep) {
    log_in();
    login().showSplash();
    ASSERT_EQ(g().Station_Status, "HIBERNATE");
    ASSERT_TRUE(login().Timer1->isActive());
    journal.clear();

    then_cancel_keypad();
    login().cmd_Login_Click();
    EXPECT_EQ(g().Station_Status, "HIBERNATE");
    EXPECT_FALSE(login().Timer1->isActive());
    EXPECT_TRUE(journal.isEmpty()) << journal.join(", ").toStdString();
    // The technician who was logged in stays in the record until the next check.
    EXPECT_EQ(the_Employee().Emp_Num, 417);
}

// A cancel while ACTIVE leaves the station and its idle check running.
TEST_F(LoginTest, CancelWhileActiveKeepsTheIdleCheckRunning) {
    log_in();
    then_cancel_keypad();
    login().cmd_Login_Click();
    EXPECT_EQ(g().Station_Status, "ACTIVE");
    EXPECT_TRUE(login().Timer1->isActive());
}

// A wrong password while asleep clears the employee record and the header before the keypad opens
// again.
TEST_F(LoginTest, WrongPasswordDuringHibernationLogsThePreviousTechnicianOut) {
    log_in();
    login().showSplash();
    then_type("nope");
    then_ok();
    then([this](QWidget* w) {
        // The keypad is open again: the header already shows nobody.
        EXPECT_EQ(forms().Header().lbl_UserDesc->text(), "");
        EXPECT_EQ(the_Employee().Emp_Num, -1);
        tap_key(qobject_cast<Form_KeyInput*>(w), "CMD_CANCEL");
    });
    login().cmd_Login_Click();
    EXPECT_EQ(alerts(), QStringList({shell::kInvalidLogin}));
    EXPECT_EQ(g().Station_Status, "HIBERNATE");
    EXPECT_FALSE(login().Timer1->isActive());
}

// The status is LOGIN while the keypad is open, so a tick even 1000 s past the last activity does
// nothing.
TEST_F(LoginTest, IdleTickWhileKeypadReopensAfterWrongPasswordDoesNotHibernate) {
    log_in();
    login().showSplash();
    journal.clear();
    then_type("nope");
    then_ok();
    then([this](QWidget* w) {
        // Timer1 runs during hibernation; a tick now must not act on the half-finished login.
        clock.advance_seconds(1000);
        login().Timer1_Timer();
        EXPECT_EQ(g().Station_Status, "LOGIN");
        tap_key(qobject_cast<Form_KeyInput*>(w), "CMD_CANCEL");
    });
    login().cmd_Login_Click();
    EXPECT_FALSE(journal.contains("Test.Hibernate"));
}

// The loop rebuilds the forms and globals for each case, and Init_Colors fills the colours again
// after the reset.
TEST_F(LoginTest, DatabaseDownIsReportedAsSuchAndNeverAsInvalidLogin) {
    struct Case {
        const char* name;
        bool hibernating;
        const char* status_after;
        bool timer_after;
    };
    for (const Case& c : {Case{"first login", false, "IDLE", false},
                          Case{"during hibernation", true, "HIBERNATE", false}}) {
        SCOPED_TRACE(c.name);
        reset_forms_for_tests();
        use_fake_screens();
        reset_globals_for_tests();
        Init_Colors();
        db.down = false;
        if (c.hibernating) {
            log_in();
            login().showSplash();
        }
        dialogs.clear();
        // Turned off only after the hibernating case's own login has succeeded.
        db.down = true;
        then_type("pq2024");
        then_ok();
        login().cmd_Login_Click();

        EXPECT_EQ(alerts(), QStringList({shell::kDatabaseUnreachable}));
        EXPECT_EQ(count("keypad"), 1) << "no second attempt forced on the technician";
        EXPECT_EQ(g().Station_Status, c.status_after);
        EXPECT_EQ(login().Timer1->isActive(), c.timer_after);
        // Only the hibernating case requires the login screen to be visible.
        EXPECT_TRUE(login().isVisible() || !c.hibernating);
    }
}

// An outage leaves the station IDLE, so a plain retry after the database is back logs in.
TEST_F(LoginTest, DatabaseBackAfterOutageLogsIn) {
    db.down = true;
    then_type("pq2024");
    then_ok();
    login().cmd_Login_Click();
    ASSERT_EQ(g().Station_Status, "IDLE");
    db.down = false;
    then_type("pq2024");
    login().cmd_Login_Click();
    EXPECT_EQ(g().Station_Status, "ACTIVE");
}

// In debug mode no keypad opens, and the configured password goes to the check; it is added to the
// employee table so it is accepted.
TEST_F(LoginTest, DebugLoginUsesTheConfiguredPasswordWithoutKeypad) {
    struct Case {
        const char* name;
        QString configured;
    };
    for (const Case& c :
         {Case{"built-in default", "h7ojeb"}, Case{"set in station.ini", "s3cond"}}) {
        SCOPED_TRACE(c.name);
        reset_forms_for_tests();
        use_fake_screens();
        // Cleared for each case, so exactly one statement belongs to that case.
        db.statements.clear();
        db.employees[c.configured] = LabEmployee{9, "Debug", "User", "IT"};
        station_config().debug_password = c.configured;
        login();
        g().Debug_Mode = true;
        login().cmd_Login_Click();
        EXPECT_EQ(count("keypad"), 0);
        EXPECT_EQ(g().Station_Status, "ACTIVE");
        ASSERT_EQ(db.statements.size(), 1);
        EXPECT_TRUE(db.statements[0].contains("'" + c.configured + "'"));
    }
}

// A rejected debug password gives one alert and no second attempt, and the station is left as it
// was at start-up.
TEST_F(LoginTest, RejectedDebugPasswordIsReportedOnceAndGivenUp) {
    station_config().debug_password = "not-known";
    login();
    g().Debug_Mode = true;
    login().cmd_Login_Click();
    EXPECT_EQ(alerts(), QStringList({shell::kInvalidLogin}));
    EXPECT_EQ(g().Station_Status, "IDLE");
    EXPECT_FALSE(login().Timer1->isActive());
    EXPECT_FALSE(forms().test_loaded());
}

// Exit unloads the instrument screen and leaves the rack loaded, ends with code 0, and adds no
// statement to the one from log_in.
TEST_F(LoginTest, ExitUnloadsOnlyTheInstrumentStationAndEnds) {
    log_in();
    login().cmd_Exit_Click();
    EXPECT_EQ(journal, QStringList({"Test.Form_Unload"}));
    EXPECT_FALSE(forms().test_loaded());
    EXPECT_TRUE(forms().rack_loaded());
    EXPECT_EQ(exit_codes, std::vector<int>({0}));
    EXPECT_EQ(db.statements.size(), 1) << "exit touches no database";
}

// Exiting before any login journals nothing and loads no screen.
TEST_F(LoginTest, ExitBeforeAnyLoginCreatesNoScreen) {
    login().App_Exit();
    EXPECT_TRUE(journal.isEmpty());
    EXPECT_FALSE(forms().test_loaded());
    EXPECT_EQ(exit_codes, std::vector<int>({0}));
}

// With no screen factories the login still succeeds, but the instrument and rack screens have no
// window, and the header says the instrument station is not installed.
TEST_F(LoginTest, WithoutInstrumentStationTheHeaderSaysSoAndNothingPretends) {
    reset_forms_for_tests();  // no factories: this build has only the shell
    then_type("pq2024");
    login().cmd_Login_Click();
    EXPECT_EQ(g().Station_Status, "ACTIVE");
    EXPECT_TRUE(forms().Header().isVisible());
    EXPECT_EQ(forms().Test().window(), nullptr);
    EXPECT_EQ(forms().Rack().window(), nullptr);
    EXPECT_EQ(forms().Header().lbl_Status->text(), "instrument station not installed");
}

}  // namespace
}  // namespace shelltest
