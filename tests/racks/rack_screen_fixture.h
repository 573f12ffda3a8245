#pragma once
// What the rack screen and search dialog tests share: a recording stand-in for the instrument
// station, a modal handler that plays scripted actions on each dialog it receives (the search
// dialog's automatic choice is fired by advancing the manual clock by its second), and the
// screen registry reset around each case.

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QTest>
#include <deque>
#include <functional>
#include <memory>

#include "data/globals.h"
#include "data/shared.h"
#include "platform/seams.h"
#include "racks/form_rack.h"
#include "racks/form_search.h"
#include "racks/instrument_station.h"
#include "racks/labdb_fixture.h"
#include "shell/form_alert_yesno.h"
#include "shell/form_header.h"
#include "shell/form_login.h"
#include "shell/forms.h"
#include "shell/screen_routines.h"
#include "shell/twips.h"

namespace racktest {

// The instrument station as the rack screen sees it; every call is written to the journal.
class FakeStation : public QWidget, public TestScreen, public InstrumentStation {
  public:
    explicit FakeStation(QStringList* journal) : journal_(journal) {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    }
    // Whether Process_Sample accepts; by default what a connected station with a passed
    // standard does: any position not yet done.
    std::function<bool(int16_t, const QString&, const QString&)> decide =
        [](int16_t, const QString&, const QString& status) { return status != "DONE"; };

    QWidget* window() override { return this; }
    void Form_Load() override { *journal_ << "Form_Load"; }
    void Form_Unload() override { *journal_ << "Form_Unload"; }
    void Hibernate() override {}
    void ReActivate() override {}
    void img_Connect_Click(int16_t) override {}

    void Init() override { *journal_ << "Init"; }
    void User_Login() override { *journal_ << "User_Login"; }
    void Nav_Start() override { *journal_ << "Nav_Start"; }
    void Nav_End() override { *journal_ << "Nav_End"; }
    void Rack_OnClick() override { *journal_ << "Rack_OnClick"; }
    void Quick_Hide() override { *journal_ << "Quick_Hide"; }
    void Quick_Show(int16_t Index) override {
        *journal_ << QString("Quick_Show(%1)").arg(Index);
        g().Results_Saved = true;  // the station takes the sample at once
    }
    bool Process_Sample(int16_t Index, const QString& sSampleId, const QString& sStatus) override {
        *journal_ << QString("Process_Sample(%1,%2,%3)").arg(Index).arg(sSampleId, sStatus);
        return decide(Index, sSampleId, sStatus);
    }
    bool Save_Results() override {
        *journal_ << "Save_Results";
        return false;
    }
    bool AllSaved() override {
        *journal_ << "AllSaved";
        return false;
    }
    bool Rack_Refresh(bool bIsStartUp) override {
        *journal_ << QString("Rack_Refresh(%1)").arg(bIsStartUp);
        return true;
    }

  private:
    QStringList* journal_;
};

// What a search dialog looked like when it was shown.
struct SearchSeen {
    QString action;
    bool automatic = false;
    QString status;  // the status word while it was open
    QString priority_filter;
    double width = 0;  // twips
    double height = 0;
    QStringList racks;
};

inline QImage image_of(const QPixmap& p) {
    return p.toImage().convertToFormat(QImage::Format_RGB32);
}

// The screen harness on top of a fixture with a manual clock and recorded alerts.
template <class Base>
class ScreenFixture : public Base {
  protected:
    void SetUp() override {
        Base::SetUp();
        reset_forms_for_tests();
        const QString connection = g().Conn_String;
        forms().Login();  // exists before the rack screen, as in the program
        g().Conn_String = connection;
        g().Curr_TestGroup = "PQ";  // the instrument station sets it before the rack screen loads
        shell::set_exit_hook([this](int code) { exit_codes.push_back(code); });
        platform::set_modal_handler([this](QWidget* dialog, QWidget*) { on_modal(dialog); });
        forms().set_test_factory([this] {
            auto st = std::make_unique<FakeStation>(&journal);
            station = st.get();
            return st;
        });
        forms().set_rack_factory([] { return std::make_unique<Form_Rack>(); });
    }

    void TearDown() override {
        platform::set_modal_handler({});
        shell::set_exit_hook({});
        reset_forms_for_tests();
        station = nullptr;
        Base::TearDown();
    }

    // Loads the rack screen the way the instrument station's load does.
    Form_Rack& screen() {
        forms().Test();
        return dynamic_cast<Form_Rack&>(forms().Rack());
    }

    // Queues what the next modal dialog will have done to it.
    void then(std::function<void(QWidget*)> action) { actions.push_back(std::move(action)); }
    // The technician picks a rack in the search dialog shown at full size.
    void then_pick(const QString& rack) {
        then([rack](QWidget* w) {
            auto* s = qobject_cast<Form_Search*>(w);
            ASSERT_NE(s, nullptr) << "expected the search dialog";
            const auto found = s->lst_os->findItems(rack, Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1) << rack.toStdString();
            s->lst_os->setCurrentItem(found.first());
            QTest::mouseClick(s->lbl_getRack, Qt::LeftButton);
        });
    }
    void then_answer(int16_t answer) {
        then([answer](QWidget* w) {
            auto* q = qobject_cast<Form_AlertYesNo*>(w);
            ASSERT_NE(q, nullptr) << "expected the question dialog";
            if (answer == kAnswerYes) QTest::mouseClick(q->lbl_Yes, Qt::LeftButton);
            if (answer == kAnswerNo) QTest::mouseClick(q->lbl_no, Qt::LeftButton);
            if (answer == kAnswerExit) QTest::mouseClick(q->lbl_exit, Qt::LeftButton);
        });
    }

    // The automatic choice: one second passes, the dialog's timer fires.
    void fire_timer(Form_Search* s) {
        ASSERT_TRUE(s->Timer1->isActive());
        EXPECT_EQ(s->Timer1->interval(), 1000);
        this->clock.advance_ms(1000);
        s->Timer1_Timer();
    }

    void on_modal(QWidget* dialog) {
        dialog->show();  // as the real modal showing does; closing hides it again
        if (auto* s = qobject_cast<Form_Search*>(dialog)) {
            SearchSeen seen;
            seen.action = s->strAction;
            seen.automatic = s->auto_choice();
            seen.status = g().Station_Status;
            seen.priority_filter = g().Priority_Filter;
            seen.width = shell::twips_width(s);
            seen.height = shell::twips_height(s);
            for (int i = 0; i < s->lst_os->count(); ++i) seen.racks << s->lst_os->item(i)->text();
            searches.push_back(seen);
            if (actions.empty()) {
                if (s->auto_choice()) {
                    fire_timer(s);
                } else {
                    ADD_FAILURE() << "unexpected search dialog at full size";
                    s->lbl_exit_Click();
                }
            } else {
                run_next(dialog);
            }
        } else if (auto* q = qobject_cast<Form_AlertYesNo*>(dialog)) {
            questions << q->Message;
            if (actions.empty()) {
                ADD_FAILURE() << "unexpected question: " << q->Message.toStdString();
                q->lbl_exit_Click();
            } else {
                run_next(dialog);
            }
        } else {
            ADD_FAILURE() << "unexpected dialog";
            dialog->hide();
        }
        EXPECT_FALSE(dialog->isVisible()) << "dialog still open";
        dialog->hide();
    }

    void run_next(QWidget* dialog) {
        auto action = std::move(actions.front());
        actions.pop_front();
        action(dialog);
    }

    std::deque<std::function<void(QWidget*)>> actions;
    std::vector<SearchSeen> searches;
    QStringList questions;
    QStringList journal;
    std::vector<int> exit_codes;
    FakeStation* station = nullptr;
};

}  // namespace racktest
