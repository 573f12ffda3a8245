/*
 * Before each test, SetUp resets the shell's globals, employee and forms, installs the manual
 * clock, colours and alert presenter, and sends exit codes, browser requests and modal dialogs
 * into member lists; TearDown removes those hooks in the reverse order. A test queues actions with
 * then(), and on_modal runs one action per dialog in the order the dialogs arrive, after recording
 * each dialog's kind, text and station status. PasswordDb takes over the connection factory for as
 * long as it lives. The fake screens write through a pointer to the fixture's journal.
 */
#pragma once
// What the shell's screen tests share: a manual clock, a modal handler that plays scripted actions
// on each dialog it receives, a stand-in laboratory database that checks passwords, and recording
// stand-ins for the instrument station and the rack screen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMap>
#include <QRegularExpression>
#include <QTest>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "data/config.h"
#include "data/globals.h"
#include "data/messages.h"
#include "data/shared.h"
#include "platform/db.h"
#include "platform/errors.h"
#include "platform/seams.h"
#include "shell/employee.h"
#include "shell/form_alert.h"
#include "shell/form_alert_yesno.h"
#include "shell/form_header.h"
#include "shell/form_keyinput.h"
#include "shell/form_login.h"
#include "shell/forms.h"
#include "shell/keypad_layout.h"
#include "shell/screen_routines.h"
#include "shell/twips.h"

namespace shelltest {

// ---- Laboratory database stand-in -------------------------------------------------------------
// Answers the password check: a known password gives the employee's row, any other none. While
// `down` is set no connection can be opened.
struct LabEmployee {
    // Returned as EMP_NUM, in the first column of the row built in execute.
    int emp_num;
    QString first, last, func;
    int is_admin = 0;
};

class PasswordDb {
  public:
    PasswordDb() {
        // Each connection the code under test asks for is a new Connection that reads this
        // object's employees and down flag; the connection-string argument is ignored.
        platform::set_connection_factory(
            [this](const QString&) { return std::make_shared<Connection>(this); });
    }
    // Clears the factory so that later connections cannot reach a destroyed PasswordDb.
    ~PasswordDb() { platform::set_connection_factory({}); }
    // Copying is disabled because the installed factory captures this object's address, and a copy
    // would not be the one that answers.
    PasswordDb(const PasswordDb&) = delete;
    PasswordDb& operator=(const PasswordDb&) = delete;

    // The key is the password text after doubled quotes are turned back into single ones.
    QMap<QString, LabEmployee> employees;  // by password
    bool down = false;
    // Every executed SQL text is kept in order, whether or not it held a password.
    QStringList statements;

  private:
    using Rows = platform::MemoryRows;

    class Connection : public platform::DbConnection {
      public:
        explicit Connection(PasswordDb* db) : db_(db) {}
        // Opening succeeds unless down is set; the connection string and both numbers are ignored.
        void open(const QString&, int, int) override {
            if (db_->down) {
                throw platform::RuntimeError(platform::err::ConnectionFailed,
                                             "[unixODBC] server not reachable");
            }
        }
        platform::ResultSet execute(const QString& sql) override {
            db_->statements << sql;
            // Captures the quoted value after "@UserPassword = '", allowing doubled quotes inside;
            // for @UserPassword = 'it''s' it captures it''s, which becomes it's at the replace
            // below.
            static const QRegularExpression pw("@UserPassword = '((?:[^']|'')*)'");
            const QRegularExpressionMatch m = pw.match(sql);
            // A statement without that pattern gets a default ResultSet instead of an empty table.
            if (!m.hasMatch()) return platform::ResultSet();
            const QString password = m.captured(1).replace("''", "'");
            // This column order must match the value order of the row pushed below.
            const QStringList cols{"EMP_NUM", "ISADMIN", "FIRSTNAME", "LASTNAME", "Tuv_Func"};
            std::vector<std::vector<platform::Variant>> rows;
            // An unknown password still returns the five columns, but with no rows.
            if (db_->employees.contains(password)) {
                const LabEmployee& e = db_->employees[password];
                rows.push_back({e.emp_num, e.is_admin, e.first, e.last, e.func});
            }
            return platform::ResultSet(std::make_shared<Rows>(cols, std::move(rows)));
        }
        // Nothing ever adds to errors_, so it is always empty.
        const std::vector<platform::DbErrorEntry>& errors() const override { return errors_; }
        void close() override {}

      private:
        PasswordDb* db_;
        std::vector<platform::DbErrorEntry> errors_;
    };
};

// ---- Working-screen stand-ins -----------------------------------------------------------------
// Every call lands in one shared journal, so tests can check the order of the login sequence.
class FakeTestScreen : public QWidget, public TestScreen {
  public:
    explicit FakeTestScreen(QStringList* journal) : journal_(journal) {
        // A frameless top-level window, so the twips geometry places the window itself.
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        shell::set_twips_geometry(this,
                                  shell::TwipsRect{6000, 1440, 9000, 9000});  // designed place
    }
    QWidget* window() override { return this; }
    void Form_Load() override { *journal_ << "Test.Form_Load"; }
    void Form_Unload() override { *journal_ << "Test.Form_Unload"; }
    // The entry is logged before the base Show runs, so it comes ahead of anything that Show leads
    // to in the journal.
    void Show(QWidget* owner) override {
        *journal_ << "Test.Show";
        TestScreen::Show(owner);
    }
    void Hide() override {
        *journal_ << "Test.Hide";
        TestScreen::Hide();
    }
    // Hibernate and ReActivate only record their call and do nothing else.
    void Hibernate() override { *journal_ << "Test.Hibernate"; }
    void ReActivate() override { *journal_ << "Test.ReActivate"; }
    void img_Connect_Click(int16_t Index) override {
        *journal_ << QString("Test.img_Connect_Click(%1)").arg(Index);
    }

  private:
    QStringList* journal_;
};

class FakeRackScreen : public QWidget, public RackScreen {
  public:
    explicit FakeRackScreen(QStringList* journal) : journal_(journal) {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        shell::set_twips_geometry(this, shell::TwipsRect{0, 1440, 6000, 9000});
    }
    QWidget* window() override { return this; }
    void Form_Load() override { *journal_ << "Rack.Form_Load"; }
    void Form_Unload() override { *journal_ << "Rack.Form_Unload"; }
    void Show(QWidget* owner) override {
        *journal_ << (owner == &forms().Login() ? "Rack.Show(owner=login)" : "Rack.Show");
        RackScreen::Show(owner);
    }
    void Hide() override {
        *journal_ << "Rack.Hide";
        RackScreen::Hide();
    }

  private:
    QStringList* journal_;
};

// ---- Fixture ------------------------------------------------------------------------------------
struct SeenDialog {
    // Set only for these three dialog types; any other dialog leaves it empty.
    QString kind;    // "alert", "question", "keypad"
    QString text;    // message, or the keypad's prompt
    // Read before the scripted action runs, so it holds the status at the moment the dialog
    // appeared.
    QString status;  // Station_Status while it was open
};

class ShellTest : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_globals_for_tests();
        reset_employee_for_tests();
        reset_forms_for_tests();
        // The configuration goes back to its defaults, and then only the debug password is set.
        station_config() = StationConfig{};
        station_config().debug_password = "h7ojeb";
        clock.install();
        Init_Colors();
        install_alert_presenter();
        // Exit requests are recorded here instead of ending the test process.
        shell::set_exit_hook([this](int code) { exit_codes.push_back(code); });
        platform::set_browser_hook([this](const QString& a) { browsed << a; });
        // Each modal dialog is handed to on_modal in place of a modal loop.
        platform::set_modal_handler([this](QWidget* dialog, QWidget*) { on_modal(dialog); });
    }

    void TearDown() override {
        platform::set_modal_handler({});
        platform::set_browser_hook({});
        shell::set_exit_hook({});
        set_alert_presenter({});
        reset_forms_for_tests();
        reset_employee_for_tests();
        reset_globals_for_tests();
    }

    // Registers the recording stand-ins for the instrument station and the rack screen.
    void use_fake_screens() {
        // Screens built later write into this fixture's journal through its address.
        forms().set_test_factory([this] { return std::make_unique<FakeTestScreen>(&journal); });
        forms().set_rack_factory([this] { return std::make_unique<FakeRackScreen>(&journal); });
    }

    // Queues what the next modal dialog will have done to it.
    void then(std::function<void(QWidget*)> action) { actions.push_back(std::move(action)); }

    // Keypad actions.
    static void tap_key(Form_KeyInput* k, const QString& tag) {
        // The first key whose Tag matches is clicked. A missing key adds a non-fatal failure and
        // the test goes on.
        for (shell::TapLabel* key : k->lbl_Key) {
            if (key->Tag == tag) {
                QTest::mouseClick(key, Qt::LeftButton);
                return;
            }
        }
        ADD_FAILURE() << "no key " << tag.toStdString();
    }
    // Types text on the keypad's keys (letters in the case the caps lock gives) and taps Enter.
    void then_type(const QString& text) {
        // The text is copied into the action, because the action runs later, when the keypad
        // appears.
        then([text](QWidget* w) {
            auto* k = qobject_cast<Form_KeyInput*>(w);
            // Inside the lambda, a failed ASSERT leaves only the lambda; on_modal still performs
            // its visibility check afterwards.
            ASSERT_NE(k, nullptr) << "expected the keypad";
            // For "ab c" this taps A, B, CMD_SPACE and C, and then CMD_ENTER.
            for (QChar c : text) tap_key(k, c == ' ' ? QString("CMD_SPACE") : QString(c).toUpper());
            tap_key(k, "CMD_ENTER");
        });
    }
    void then_cancel_keypad() {
        then([](QWidget* w) {
            auto* k = qobject_cast<Form_KeyInput*>(w);
            ASSERT_NE(k, nullptr) << "expected the keypad";
            tap_key(k, "CMD_CANCEL");
        });
    }
    void then_ok() {
        then([](QWidget* w) {
            auto* a = qobject_cast<Form_Alert*>(w);
            ASSERT_NE(a, nullptr) << "expected an alert";
            QTest::mouseClick(a->lbl_ok, Qt::LeftButton);
        });
    }

    void on_modal(QWidget* dialog) {
        SeenDialog seen;
        seen.status = g().Station_Status;
        if (auto* a = qobject_cast<Form_Alert*>(dialog)) {
            seen.kind = "alert";
            seen.text = a->Message;
        } else if (auto* q = qobject_cast<Form_AlertYesNo*>(dialog)) {
            seen.kind = "question";
            seen.text = q->Message;
        } else if (auto* k = qobject_cast<Form_KeyInput*>(dialog)) {
            seen.kind = "keypad";
            seen.text = k->lbl_Desc->text();
        }
        dialogs.push_back(seen);
        // The dialog is shown so that the check after the action can confirm it hid itself.
        dialog->show();
        if (actions.empty()) {
            // Nothing scripted: an alert is acknowledged, anything else is a test fault.
            if (auto* a = qobject_cast<Form_Alert*>(dialog)) {
                QTest::mouseClick(a->lbl_ok, Qt::LeftButton);
            } else {
                ADD_FAILURE() << "unexpected " << seen.kind.toStdString() << " dialog";
            }
        } else {
            // Actions are used first in, first out, one per dialog.
            auto action = std::move(actions.front());
            actions.pop_front();
            action(dialog);
        }
        // Each action must close its dialog; the hide that follows stops a failed check from
        // leaving the dialog open.
        EXPECT_FALSE(dialog->isVisible()) << seen.kind.toStdString() << " still open";
        dialog->hide();
    }

    // Only alert messages, in arrival order; questions and keypads are left out.
    QStringList alerts() const {
        QStringList out;
        for (const SeenDialog& d : dialogs) {
            if (d.kind == "alert") out << d.text;
        }
        return out;
    }
    int count(const QString& kind) const {
        int n = 0;
        // The comparison gives true or false, which adds one or zero.
        for (const SeenDialog& d : dialogs) n += d.kind == kind;
        return n;
    }

    platform::ManualClock clock;
    // Actions left over when a test ends are not checked.
    std::deque<std::function<void(QWidget*)>> actions;
    std::vector<SeenDialog> dialogs;
    std::vector<int> exit_codes;
    QStringList browsed;
    QStringList journal;
};

}  // namespace shelltest
