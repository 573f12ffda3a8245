// The idle check and hibernation: when the station goes to sleep, what it saves, and where the
// working screens come back at the next login.

#include "shell_fixture.h"

namespace shelltest {
namespace {

// Fixture with the fake screens and one employee in the password table, found by the password that
// log_in() types.
class IdleTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        use_fake_screens();
        db.employees["pq2024"] = LabEmployee{417, "Anna", "Marsh", "LAB"};
    }
    Form_Login& login() { return forms().Login(); }
    // Logs in through the scripted keypad and clears the journal, so later checks see only what
    // the test itself sets off.
    void log_in() {
        then_type("pq2024");
        login().cmd_Login_Click();
        ASSERT_EQ(g().Station_Status, "ACTIVE");
        journal.clear();
    }
    bool hibernated() const { return journal.contains("Test.Hibernate"); }
    PasswordDb db;
};

// Each case sets its status, stamps Last_Activity now and advances idle_seconds plus 999 ms; sleep
// comes only for ACTIVE at 300 or more whole seconds, so 299.999 s stays awake and 300.999 s
// sleeps.
TEST_F(IdleTest, TickHibernatesFromThreeHundredSecondsOnlyWhenActive) {
    struct Case {
        const char* status;
        int idle_seconds;
        bool hibernates;
    };
    const Case cases[] = {
        {"ACTIVE", 299, false}, {"ACTIVE", 300, true},  {"ACTIVE", 5000, true},
        {"IDLE", 5000, false},  {"LOGIN", 5000, false}, {"HIBERNATE", 5000, false},
    };
    log_in();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.status) + " " + std::to_string(c.idle_seconds));
        // Cleared for each case, so hibernated() reflects only this tick.
        journal.clear();
        g().Station_Status = c.status;
        g().Last_Activity = clock.now();
        clock.advance_seconds(c.idle_seconds);
        clock.advance_ms(999);  // whole seconds count: 299.999 s is still 299
        login().Timer1_Timer();
        EXPECT_EQ(hibernated(), c.hibernates);
        // A case that does not sleep must leave the status it was given untouched.
        EXPECT_EQ(g().Station_Status, c.hibernates ? "HIBERNATE" : c.status);
    }
}

// Hibernate() only moves Last_Activity 600 s into the past; the tick 60 s later sees 660 s, well
// over 300, and sleeps.
TEST_F(IdleTest, HibernateBackdatesActivitySoTheNextTickSleeps) {
    log_in();
    login().Hibernate();
    EXPECT_EQ(g().Last_Activity, clock.now().addSecs(-600));
    EXPECT_FALSE(hibernated()) << "Hibernate() alone does not sleep";
    clock.advance_seconds(60);
    login().Timer1_Timer();
    EXPECT_TRUE(hibernated());
}

// Going to sleep is journalled in this order: the instrument screen hibernates, then it is hidden,
// then the rack.
TEST_F(IdleTest, GoingToSleepHidesTheWorkingScreensBehindTheLoginScreen) {
    log_in();
    login().showSplash();
    EXPECT_EQ(journal, QStringList({"Test.Hibernate", "Test.Hide", "Rack.Hide"}));
    EXPECT_EQ(g().Station_Status, "HIBERNATE");
    EXPECT_TRUE(login().isVisible());
    EXPECT_FALSE(forms().Header().isVisible());
    EXPECT_FALSE(forms().Test().Visible());
    EXPECT_FALSE(forms().Rack().Visible());
    EXPECT_TRUE(login().Timer1->isActive()) << "stays enabled; its ticks do nothing while asleep";
}

// The unary plus turns each captureless lambda into a plain function pointer, so both share one
// type in the list; each pass logs in again before tapping.
TEST_F(IdleTest, HeaderLoginPictureAndNameSleepAtOnce) {
    for (auto tap : {+[](Form_Header& h) { QTest::mouseClick(h.img_Login, Qt::LeftButton); },
                     +[](Form_Header& h) { QTest::mouseClick(h.lbl_UserDesc, Qt::LeftButton); }}) {
        log_in();
        tap(forms().Header());
        EXPECT_EQ(g().Station_Status, "HIBERNATE");
        EXPECT_TRUE(hibernated());
    }
}

// Saved places are used only after a first sleep; before it the designed places stand.
TEST_F(IdleTest, FirstLoginUsesDesignedPlacesAndLaterLoginsRestoreSavedOnes) {
    log_in();
    // First login: the screens stay where they were designed to be.
    EXPECT_DOUBLE_EQ(forms().Test().Left(), 6000);
    EXPECT_DOUBLE_EQ(forms().Test().Top(), 1440);
    EXPECT_DOUBLE_EQ(forms().Rack().Left(), 0);

    // The technician's screens at the moment of sleep; a left edge of 1234.5 twips is kept as
    // 1234 (halves to even), the top exactly.
    forms().Test().Move(1234.5, 1500.25);
    forms().Rack().Move(30, 1470);
    shell::move_twips(&forms().Header(), 15, 0);
    login().showSplash();
    // The saved left edges are whole numbers, while the tops keep their fractions.
    EXPECT_EQ(login().saved_Test_Left, 1234);
    EXPECT_DOUBLE_EQ(login().saved_Test_Top, 1500.25);
    EXPECT_EQ(login().saved_Rack_Left, 30);
    EXPECT_DOUBLE_EQ(login().saved_Rack_Top, 1470);
    EXPECT_EQ(login().saved_Header_Left, 15);

    // Moved while asleep (say by a reconnect that re-laid them out): the next login puts them back.
    forms().Test().Move(9000, 3000);
    forms().Rack().Move(600, 3000);
    shell::move_twips(&forms().Header(), 0, 600);
    // Logging in after the sleep must put every screen back at its saved place, overriding the
    // moves made while asleep.
    then_type("pq2024");
    login().cmd_Login_Click();
    EXPECT_DOUBLE_EQ(forms().Test().Left(), 1234);
    EXPECT_DOUBLE_EQ(forms().Test().Top(), 1500.25);
    EXPECT_DOUBLE_EQ(forms().Rack().Left(), 30);
    EXPECT_DOUBLE_EQ(forms().Rack().Top(), 1470);
    EXPECT_DOUBLE_EQ(shell::twips_left(&forms().Header()), 15);
    EXPECT_DOUBLE_EQ(shell::twips_top(&forms().Header()), 0);
    // Every login runs the whole sequence again: the instrument is reconnected.
    EXPECT_TRUE(journal.contains("Test.ReActivate"));
    // Exactly one reconnect per login, even though the screens are already loaded.
    EXPECT_EQ(journal.count("Test.img_Connect_Click(0)"), 1);
    EXPECT_EQ(journal.count("Test.Form_Load"), 0) << "screens are loaded once";
}

TEST_F(IdleTest, ReAlignDoesNothingBeforeTheFirstLogin) {
    // Creates the login screen without logging in, so Positions_Unsaved is still set and
    // reAlign_Forms leaves the 700, 800 place alone.
    login();
    forms().Test().Move(700, 800);
    login().reAlign_Forms();
    EXPECT_DOUBLE_EQ(forms().Test().Left(), 700);
    EXPECT_DOUBLE_EQ(forms().Test().Top(), 800);
}

TEST_F(IdleTest, AlertAtStartUpLeavesActiveButNoIdleCheckRuns) {
    // The alert sets ACTIVE before any login, but Timer1 is still off, so no tick can put the
    // station to sleep.
    login();
    Show_Alert("Settings file missing");
    EXPECT_EQ(g().Station_Status, "ACTIVE");
    EXPECT_FALSE(login().Timer1->isActive());
}

// The answer restarts the idle count: 290 s, answer, 290 s gives 290 and not 580, so no sleep; 10
// s more reaches 300 and sleeps.
TEST_F(IdleTest, AnsweringAQuestionGivesAFullFiveMinutesAgain) {
    log_in();
    clock.advance_seconds(290);
    // The callback runs on the yes/no form once it opens and answers with the no label.
    then([](QWidget* w) {
        QTest::mouseClick(qobject_cast<Form_AlertYesNo*>(w)->lbl_no, Qt::LeftButton);
    });
    Ask_YesNo(nullptr, "Rerun the sample?", 12);
    clock.advance_seconds(290);
    login().Timer1_Timer();
    EXPECT_FALSE(hibernated());
    clock.advance_seconds(10);
    login().Timer1_Timer();
    EXPECT_TRUE(hibernated());
}

}  // namespace
}  // namespace shelltest
