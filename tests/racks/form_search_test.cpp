// The rack search dialog: its automatic choice (PREV, NEXT, obvious FIND), the full-size list,
// the status word while it is open, the list refresh and the work-order number search.
#include <gtest/gtest.h>

#include <QTest>

#include "labdb/admin.h"
#include "racks/rack_screen_fixture.h"

using fakedb::Reply;
using platform::Variant;

namespace {

// ---- Against a scripted database ---------------------------------------------------------------

class SearchDialogTest : public racktest::ScreenFixture<RackFixture> {
  protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        // The responder reads racks, no_columns and rack_of_sample when each statement arrives, so
        // a test can change them before or during a dialog. Other statements get no row set.
        db.responder = [this](const QString& sql) {
            if (sql.contains("outstanding_racks")) {
                if (no_columns) return Reply::no_row_set();
                std::vector<fakedb::Row> rows;
                int id = 1;
                // Each description gets two trailing blanks and an id counting from 1, so the
                // tests can check that the list trims names and keeps ids: R2 gets id 2.
                for (const QString& r : racks) rows.push_back({Variant(r + "  "), Variant(id++)});
                return Reply::table({"RACK_DESC", "RACK_ID"}, rows);
            }
            if (sql.contains("Get_RackSample")) {
                // An unknown sample gives a table with the column but no rows.
                if (rack_of_sample.isEmpty()) return Reply::table({"RACK_DESC"});
                return Reply::table({"RACK_DESC"}, {{Variant(rack_of_sample)}});
            }
            return Reply::no_row_set();
        };
    }

    // Opens a dialog for action with the current rack current; the modal handler acts on it.
    std::unique_ptr<Form_Search> open(const QString& action, const QString& current,
                                      const QString& name = QString()) {
        // PREV and NEXT pick a neighbour of this rack, so it has to be set before the dialog loads
        // the list.
        the_Rack().Rack_Desc = current;
        auto dialog = std::make_unique<Form_Search>();
        dialog->strAction = action;
        dialog->sSearchRackName = name;
        // bSearch is true only for FIND. The empty-action case below still ends with strAction
        // "FIND".
        dialog->bSearch = action == "FIND";
        // The dialog is returned after the modal call ends, so its choice can be read after the
        // automatic choice or the scripted handler has closed it.
        dialog->Show_Modal(nullptr);
        return dialog;
    }

    QStringList racks{"R1", "R2", "R3", "R4", "R5"};
    bool no_columns = false;
    QString rack_of_sample;
};

TEST_F(SearchDialogTest, PrevAndNextChooseTheNeighbourByThemselves) {
    g().Results_Saved = false;
    struct Case {
        const char* action;
        const char* current;
        const char* chosen;
        int16_t index;
    };
    // With R1 to R5 at indices 0 to 4, NEXT from R3 (index 2) gives R4 at 3 and PREV gives R2 at
    // 1. Past either end, or from a rack missing from the list, the choice falls back to index 0.
    const Case cases[] = {
        {"NEXT", "R3", "R4", 3},
        {"PREV", "R3", "R2", 1},
        // At the ends of the list: the first entry.
        {"NEXT", "R5", "R1", 0},
        {"PREV", "R1", "R1", 0},
        // The current rack is no longer outstanding: the first entry.
        {"NEXT", "R9", "R1", 0},
        {"PREV", "", "R1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " from " + c.current);
        auto dialog = open(c.action, c.current);
        // The assertion stops the case here if the dialog waited for a pick, since the later
        // checks describe an automatic choice.
        ASSERT_TRUE(searches.back().automatic);
        // Out of sight while it waits.
        EXPECT_LE(searches.back().width, shell::px_to_twips(1));
        EXPECT_LE(searches.back().height, shell::px_to_twips(1));
        EXPECT_EQ(dialog->strRackDesc, c.chosen);
        EXPECT_EQ(dialog->intRackIndex, c.index);
        EXPECT_EQ(dialog->ItemCurrent, c.index);
        EXPECT_EQ(dialog->Items, 5);
        EXPECT_FALSE(dialog->bSampleFound);
        EXPECT_FALSE(dialog->isVisible());
        // After an automatic choice the dialog is hidden and its timer is no longer running.
        EXPECT_FALSE(dialog->Timer1->isActive());
    }
}

TEST_F(SearchDialogTest, WithEverythingSavedPrevAndNextChooseTheFirstRack) {
    // With Results_Saved true, both actions go to the first rack whatever the current one is: from
    // R3, NEXT and PREV both give R1.
    g().Results_Saved = true;
    auto next = open("NEXT", "R3");
    EXPECT_EQ(next->strRackDesc, "R1");
    EXPECT_EQ(next->intRackIndex, 0);
    auto prev = open("PREV", "R3");
    EXPECT_EQ(prev->strRackDesc, "R1");
}

TEST_F(SearchDialogTest, FindChoosesByItselfOnlyWhenTheChoiceIsObvious) {
    // A named rack in the list is chosen.
    auto named = open("FIND", "R1", "R4");
    EXPECT_TRUE(searches.back().automatic);
    EXPECT_EQ(named->strRackDesc, "R4");
    EXPECT_EQ(named->intRackIndex, 3);
    // A named rack not in the list: the first entry.
    auto unknown = open("FIND", "R1", "R8");
    EXPECT_TRUE(searches.back().automatic);
    EXPECT_EQ(unknown->strRackDesc, "R1");
    // An empty action counts as FIND.
    auto empty = open("", "R1", "R2");
    // An empty action is rewritten to FIND and then chooses the named rack, R2, like FIND does.
    EXPECT_EQ(empty->strAction, "FIND");
    EXPECT_EQ(empty->strRackDesc, "R2");
    // One outstanding rack.
    racks = {"ONLY"};
    // The new list takes effect because the responder reads racks when the query arrives.
    auto one = open("FIND", "R1");
    EXPECT_TRUE(searches.back().automatic);
    EXPECT_EQ(one->strRackDesc, "ONLY");
    EXPECT_EQ(one->Items, 1);
}

TEST_F(SearchDialogTest, FindWithSeveralRacksShowsTheListAtFullSize) {
    // The clock is moved on first, so the activity time written at close can be told apart from
    // the start.
    clock.advance_seconds(42);
    g().Station_Status = "ACTIVE";
    g().Priority_Filter = "RUSH";
    // The scripted handler picks R2 from the list once the dialog is shown.
    then_pick("R2");
    auto dialog = open("FIND", "R4");
    const racktest::SearchSeen& seen = searches.back();
    EXPECT_FALSE(seen.automatic);
    // The full size is 9435 by 5625 twips, which is 629 by 375 pixels at 15 twips per pixel.
    EXPECT_EQ(seen.width, 9435);
    EXPECT_EQ(seen.height, 5625);
    // While the list is open the status word reads IDLE; closing restores ACTIVE.
    EXPECT_EQ(seen.status, "IDLE");
    EXPECT_EQ(seen.racks, racks);  // descriptions without their blanks
    EXPECT_EQ(dialog->strRackDesc, "R2");
    EXPECT_EQ(dialog->intRackIndex, 1);
    // Each list item keeps its rack id in the user-role data. R2 is the second row and got id 2.
    EXPECT_EQ(dialog->lst_os->item(1)->data(Qt::UserRole).toInt(), 2);  // the rack id
    // The list asks for the filter in force.
    EXPECT_TRUE(db.statements.back().contains("@priority = 'RUSH'"))
        << db.statements.back().toStdString();
    // Records_Found is set because the reply carried a row set, even though it came from a
    // scripted source.
    EXPECT_TRUE(g().Records_Found);
    // Closing gives the status word back and counts as activity.
    clock.advance_seconds(3);
    // Destroying the dialog restores the saved status and stamps Last_Activity with the clock's
    // current time, 3 seconds after the earlier advance.
    dialog.reset();
    EXPECT_EQ(g().Station_Status, "ACTIVE");
    EXPECT_EQ(g().Last_Activity, clock.now());
}

TEST_F(SearchDialogTest, ExitChoosesNothing) {
    then([](QWidget* w) {
        QTest::mouseClick(qobject_cast<Form_Search*>(w)->lbl_exit, Qt::LeftButton);
    });
    auto dialog = open("FIND", "R1");
    // Leaving through exit gives an empty description and index -1.
    EXPECT_EQ(dialog->strRackDesc, "");
    EXPECT_EQ(dialog->intRackIndex, -1);
}

// A reply with no row set is not treated as an empty list. Even PREV and NEXT show the full-size
// dialog, and Records_Found stays false.
TEST_F(SearchDialogTest, AListWithoutColumnsShowsTheDialogForEveryAction) {
    no_columns = true;
    for (const char* action : {"FIND", "PREV", "NEXT"}) {
        SCOPED_TRACE(action);
        then([](QWidget* w) {
            auto* s = qobject_cast<Form_Search*>(w);
            EXPECT_EQ(s->lst_os->count(), 0);
            // Without this click the modal dialog would keep waiting, since nothing can be chosen
            // from an empty list.
            QTest::mouseClick(s->lbl_exit, Qt::LeftButton);
        });
        auto dialog = open(action, "R1");
        EXPECT_FALSE(searches.back().automatic);
        EXPECT_EQ(searches.back().width, 9435);
        EXPECT_FALSE(g().Records_Found);
        EXPECT_EQ(dialog->strRackDesc, "");
    }
}

// Unlike the case above, an empty table with columns still makes an automatic choice.
// Records_Found is true, but the choice is empty: index -1 and zero items.
TEST_F(SearchDialogTest, AnEmptyListEndsThePrevAndNextChoiceWithNothing) {
    racks.clear();
    auto dialog = open("NEXT", "R1");
    EXPECT_TRUE(searches.back().automatic);
    EXPECT_TRUE(g().Records_Found);
    EXPECT_EQ(dialog->strRackDesc, "");
    EXPECT_EQ(dialog->intRackIndex, -1);
    EXPECT_EQ(dialog->Items, 0);
}

TEST_F(SearchDialogTest, RefreshingKeepsTheCountEqualToTheList) {
    then([this](QWidget* w) {
        auto* s = qobject_cast<Form_Search*>(w);
        racks = {"A", "B"};
        QTest::mouseClick(s->lbl_Refresh, Qt::LeftButton);
        // Two refreshes of a two-rack list must leave 2 items, not 4, so each refresh replaces the
        // list and resets the count.
        QTest::mouseClick(s->lbl_Refresh, Qt::LeftButton);
        EXPECT_EQ(s->Items, 2);
        EXPECT_EQ(s->lst_os->count(), 2);
        // Nothing selected yet: "get rack" leaves the dialog open.
        s->lst_os->setCurrentRow(-1);
        // The click happens with no row selected, so the dialog stays open.
        QTest::mouseClick(s->lbl_getRack, Qt::LeftButton);
        EXPECT_TRUE(s->isVisible());
        s->lst_os->setCurrentRow(1);
        QTest::mouseClick(s->lbl_getRack, Qt::LeftButton);
    });
    auto dialog = open("FIND", "R1");
    EXPECT_EQ(dialog->strRackDesc, "B");
}

TEST_F(SearchDialogTest, TheNumberPadTakesEightDigits) {
    // padded_work_order puts zeros in front up to eight digits, so "123" becomes "00000123"; an
    // eight-digit number is left as it is.
    EXPECT_EQ(padded_work_order("123"), "00000123");
    EXPECT_EQ(padded_work_order("07310021"), "07310021");
    rack_of_sample = "R5";
    then([](QWidget* w) {
        auto* s = qobject_cast<Form_Search*>(w);
        for (int d : {1, 2, 3}) QTest::mouseClick(s->lbl_no(d), Qt::LeftButton);
        EXPECT_EQ(s->txt_wo->text(), "123");
        QTest::mouseClick(s->lbl_Clear, Qt::LeftButton);
        EXPECT_EQ(s->txt_wo->text(), "");
        for (int d : {1, 2, 3}) QTest::mouseClick(s->lbl_no(d), Qt::LeftButton);
        QTest::mouseClick(s->lbl_Go, Qt::LeftButton);
        // Go replaces the typed digits with their padded form before the lookup.
        EXPECT_EQ(s->txt_wo->text(), "00000123");
    });
    auto dialog = open("FIND", "R1");
    // The lookup sends the padded number, and the found rack, R5, becomes the choice.
    EXPECT_TRUE(db.statements.back().contains("@lab_number = '00000123'"))
        << db.statements.back().toStdString();
    EXPECT_TRUE(dialog->bSampleFound);
    EXPECT_EQ(dialog->strWo, "00000123");
    EXPECT_EQ(dialog->strRackDesc, "R5");

    then([](QWidget* w) {
        auto* s = qobject_cast<Form_Search*>(w);
        for (int d = 1; d <= 9; ++d) QTest::mouseClick(s->lbl_no(d), Qt::LeftButton);
        EXPECT_EQ(s->txt_wo->text(), "12345678");  // a ninth digit is not taken
        // Calling the click handler directly closes the dialog, so this open returns.
        s->lbl_exit_Click();
    });
    open("FIND", "R1");
}

TEST_F(SearchDialogTest, ANumberSearchThatNamesNoOtherRackLeavesTheDialogOpen) {
    rack_of_sample.clear();  // not found: the answer stays the current rack
    then([](QWidget* w) {
        auto* s = qobject_cast<Form_Search*>(w);
        QTest::mouseClick(s->lbl_no(7), Qt::LeftButton);
        QTest::mouseClick(s->lbl_Go, Qt::LeftButton);
        EXPECT_TRUE(s->isVisible());
        EXPECT_FALSE(s->bSampleFound);
        EXPECT_EQ(s->strRackDesc, "");
        // The note quotes the padded number: a single 7 becomes 00000007.
        EXPECT_EQ(s->lbl_note->text(), "No outstanding rack holds work order 00000007.");
        // Nothing typed: Go does nothing.
        QTest::mouseClick(s->lbl_Clear, Qt::LeftButton);
        // Pressing Go with an empty box sends no lookup, which the count of one below confirms.
        QTest::mouseClick(s->lbl_Go, Qt::LeftButton);
        EXPECT_TRUE(s->isVisible());
        s->lbl_exit_Click();
    });
    auto dialog = open("FIND", "R1");
    // Only the first Go reached the database, so exactly one Get_RackSample statement was sent.
    const auto lookups =
        std::count_if(db.statements.begin(), db.statements.end(),
                      [](const QString& q) { return q.contains("Get_RackSample"); });
    EXPECT_EQ(lookups, 1);
    EXPECT_EQ(dialog->strRackDesc, "");
    EXPECT_FALSE(dialog->bSampleFound);
}

TEST_F(SearchDialogTest, AnUnreachableDatabaseFailsTheLoad) {
    db.unreachable = true;
    auto dialog = std::make_unique<Form_Search>();
    dialog->strAction = "NEXT";
    // The load fails before anything is shown, so no search is recorded.
    EXPECT_THROW(dialog->Show_Modal(nullptr), platform::RuntimeError);
    EXPECT_TRUE(searches.empty());
    // The status is changed after the failed load, to show that unloading writes back the word
    // saved at load (IDLE) instead of keeping the current one.
    g().Station_Status = "ACTIVE";
    dialog.reset();  // unloading still gives back the status word found at load
    EXPECT_EQ(g().Station_Status, "IDLE");
}

// ---- Through the rack screen on the demo database ----------------------------------------------

class WorkOrderSearchTest : public racktest::ScreenFixture<EmbeddedLabDbFixture> {
  protected:
    void type(Form_Search* s, const QString& digits) {
        // Each character is turned into its digit value to choose the pad label, so "7310023"
        // clicks 7, 3, 1, 0, 0, 2, 3.
        for (QChar c : digits) QTest::mouseClick(s->lbl_no(c.digitValue()), Qt::LeftButton);
    }
    // Returns the holding employee of the named rack: -1 when it has no holder and -2 when the
    // rack is not listed, so the two cases can be told apart.
    int64_t holder(const std::string& rack) {
        for (const auto& r : labdb::admin::list_racks(path.toStdString())) {
            if (r.rack_desc == rack) return r.holder_emp.value_or(-1);
        }
        return -2;
    }
};

TEST_F(WorkOrderSearchTest, FoundOnAnotherRackLoadsItAndOpensTheSample) {
    Form_Rack& s = screen();
    ASSERT_EQ(the_Rack().Rack_Desc, "PQ-0101");
    then([this](QWidget* w) {
        auto* search = qobject_cast<Form_Search*>(w);
        ASSERT_NE(search, nullptr);
        // Seven digits are typed, and the padding adds the eighth, giving 07310023.
        type(search, "7310023");  // the leading zero comes from the padding
        QTest::mouseClick(search->lbl_Go, Qt::LeftButton);
    });
    // Navigation button 2 opens the search dialog whose scripted handler runs above.
    s.bttn_Nav_Click(2);
    EXPECT_EQ(the_Rack().Rack_Desc, "PQ-0102");
    // Loading PQ-0102 makes the technician its holder and leaves PQ-0101 with no holder.
    EXPECT_EQ(holder("PQ-0102"), kTechnician);
    EXPECT_EQ(holder("PQ-0101"), -1);
    // PREV and NEXT hidden; the sample's tile opened.
    EXPECT_FALSE(s.bttn_Nav(0)->isVisibleTo(&s));
    EXPECT_FALSE(s.bttn_Nav(1)->isVisibleTo(&s));
    // The journal entry records tile 2, the work order and its status, showing that the sample's
    // tile was processed after the load.
    EXPECT_TRUE(journal.contains("Process_Sample(2,07310023,READY)"));
    EXPECT_EQ(g().Current_Position, 2);
    EXPECT_EQ(g().Current_LabId, "07310023");
    EXPECT_EQ(g().Rack_Index, -1);
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join("\n").toStdString();
}

TEST_F(WorkOrderSearchTest, NotFoundOrOnTheLoadedRackChangesNothing) {
    Form_Rack& s = screen();
    then([this](QWidget* w) {
        auto* search = qobject_cast<Form_Search*>(w);
        ASSERT_NE(search, nullptr);
        type(search, "99999999");
        QTest::mouseClick(search->lbl_Go, Qt::LeftButton);
        EXPECT_TRUE(search->isVisible());
        EXPECT_EQ(search->lbl_note->text(), "No outstanding rack holds work order 99999999.");
        QTest::mouseClick(search->lbl_Clear, Qt::LeftButton);
        // This work order is on the rack already loaded, PQ-0101, at tile 4, so the dialog only
        // notes that and stays open.
        type(search, "07310005");
        QTest::mouseClick(search->lbl_Go, Qt::LeftButton);
        EXPECT_TRUE(search->isVisible());
        EXPECT_EQ(search->lbl_note->text(), "Work order 07310005 is on the rack already loaded.");
        QTest::mouseClick(search->lbl_exit, Qt::LeftButton);
    });
    s.bttn_Nav_Click(2);
    EXPECT_EQ(the_Rack().Rack_Desc, "PQ-0101");
    // Tile 4 keeps its caption and is not processed, and no tile is selected afterwards.
    EXPECT_EQ(s.lbl_sample(4)->text(), "\r\n07310005");
    EXPECT_FALSE(journal.contains("Process_Sample(4,07310005,READY)"));
    EXPECT_EQ(g().Current_Position, -1);
}

}  // namespace
