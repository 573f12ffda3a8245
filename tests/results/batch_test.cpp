// Batch slots and the instrument batch record: call texts, how replies are taken, null versus
// empty slots, and a load, fill, save and close round trip in the embedded database.
#include "results/batch.h"

#include <gtest/gtest.h>

#include <memory>

#include "data/db_access.h"
#include "racks/labdb_fixture.h"
#include "racks/rack_fixture.h"
#include "results/samples.h"

using fakedb::Reply;
using platform::Variant;

namespace {

// One-row reply in the ERROR/MESSAGE shape that delete and close read. The message defaults to
// "x".
Reply outcome(Variant error, Variant message = QString("x")) {
    return Reply::table({"ERROR", "MESSAGE"}, {{error, message}});
}

// One-row reply with the four columns Save_Batch reads back.
Reply save_reply(Variant error, Variant message, Variant id, Variant name) {
    return Reply::table({"ERROR", "MESSAGE", "BATCH_ID", "BATCH_NAME"},
                        {{error, message, id, name}});
}

// Columns of a slot reply, in the order slot_row fills them.
const QStringList kSlotColumns = {"ERROR",     "MESSAGE",     "BATCH_ID", "BATCH_NAME", "POSITION",
                                  "SAMPLE_ID", "SAMPLE_TYPE", "WEIGHT",   "EMP_NUM"};

fakedb::Row slot_row(Variant error, Variant position, Variant sample_id, Variant type,
                     Variant weight, Variant emp = 1002) {
    return {error, Variant::null(), 501, QString("KF01_20250310_1"), position, sample_id,
            type,  weight,          emp};
}

// ---- Slots -------------------------------------------------------------------------------

TEST(BatchSlot, NewSlotHoldsEmptyValuesNotNull) {
    Samples s;
    // A new slot's Variant fields start empty, not null. The two states are told apart everywhere
    // below.
    for (const Variant* v :
         {&s.Sample_ID, &s.Batch_Id, &s.Weight, &s.Emp_Num, &s.Detail_Id, &s.Run_no}) {
        EXPECT_TRUE(v->is_empty());
        EXPECT_FALSE(v->is_null());
    }
    EXPECT_EQ(s.Position, 0);
    EXPECT_EQ(s.Sample_Type, "");
    EXPECT_EQ(s.Extra, "");
    EXPECT_EQ(s.Priority, "");

    s.Sample_ID = Variant::null();
    EXPECT_TRUE(s.Sample_ID.is_null());
    // Writing empty text clears the null, so null and "" are different slot states.
    s.Sample_ID = QString("");
    EXPECT_FALSE(s.Sample_ID.is_null());
    EXPECT_EQ(s.Sample_ID.to_text(), "");
}

TEST(BatchSlot, ObjectReferenceReadsBackAsTheSameObject) {
    auto object = std::make_shared<int>(7);
    Samples s;
    // A Variant built from a shared_ptr<void> holds a reference to the object itself.
    s.Detail_Id = Variant(std::shared_ptr<void>(object));
    EXPECT_TRUE(s.Detail_Id.is_object());
    EXPECT_EQ(s.Detail_Id.object().get(), object.get());
    *object = 8;  // a reference, not a copy
    EXPECT_EQ(*static_cast<int*>(s.Detail_Id.object().get()), 8);
    s.Detail_Id = 5;  // a value write replaces the reference
    EXPECT_FALSE(s.Detail_Id.is_object());
    EXPECT_EQ(s.Detail_Id.to_int32(), 5);
}

// ---- The batch record against a recording database ----------------------------------------

class BatchTest : public RackFixture {
  protected:
    // Appends a slot directly, as a caller editing the slots does.
    Samples& slot(Variant id, QString type, Variant weight, Variant emp) {
        // Builds the slot directly, bypassing Add_New_Batch_Sample. Values are stored untrimmed
        // and unconverted, exactly as passed.
        auto s = std::make_shared<Samples>();
        s->Sample_ID = id;
        s->Sample_Type = type;
        s->Weight = weight;
        s->Emp_Num = emp;
        b.sample().Add(s);
        return *s;
    }
    Batch b;
};

TEST_F(BatchTest, NewBatch) {
    EXPECT_FALSE(b.is_RackFull);
    EXPECT_EQ(b.sample().Count(), 0);
    // Items are one-based, and asking for item 1 of an empty list throws.
    EXPECT_THROW(b.sample().Item(1), platform::RuntimeError);
    auto shared = std::make_shared<BatchSampleList>();
    // set_sample installs the caller's list, and later adds go into it.
    b.set_sample(shared);
    b.Add_New_Batch_Sample(1, 1, QString("A"), QString("S"), Variant::null(), 1);
    EXPECT_EQ(shared->Count(), 1);  // the list is shared, not copied
    // Passing nullptr leaves the batch with an empty list, not a null one.
    b.set_sample(nullptr);
    EXPECT_EQ(b.sample().Count(), 0);
}

TEST_F(BatchTest, AddingSlots) {
    auto tag = std::make_shared<int>(1);
    // Arguments are batch id, position, sample id, type, weight and employee. The text "3" becomes
    // position 3, the id and type are trimmed, and the number 0.512 is stored as the trimmed text
    // "0.512".
    b.Add_New_Batch_Sample(Variant(std::shared_ptr<void>(tag)), QString("3"), QString(" A1 "),
                           QString(" SAMPLE "), 0.512, 1002);
    b.Add_New_Batch_Sample(501, Variant::null(), Variant::null(), Variant::null(), Variant::null(),
                           1002);
    // "x" is no number, so Position stays 0. The number 77 becomes the text "77", and the blank
    // weight becomes "". The empty employee stays empty because the weight is not null.
    b.Add_New_Batch_Sample(501, QString("x"), 77, QString("STD"), QString("  "), Variant());
    ASSERT_EQ(b.sample().Count(), 3);

    const Samples& first = b.sample()(1);
    EXPECT_EQ(first.Batch_Id.object().get(), tag.get());
    EXPECT_EQ(first.Position, 3);
    EXPECT_EQ(first.Sample_ID, Variant(QString("A1")));
    EXPECT_EQ(first.Sample_Type, "SAMPLE");
    EXPECT_EQ(first.Weight, Variant(QString("0.512")));  // trimmed, so text
    EXPECT_EQ(first.Emp_Num, Variant(1002));

    // Null stays null; a null weight takes the employee with it; a null type or a position that
    // is no number leave the field as it was and the other fields are still set.
    const Samples& second = b.sample()(2);
    EXPECT_EQ(second.Batch_Id, Variant(501));
    EXPECT_EQ(second.Position, 0);
    EXPECT_TRUE(second.Sample_ID.is_null());
    EXPECT_EQ(second.Sample_Type, "");
    EXPECT_TRUE(second.Weight.is_null());
    EXPECT_TRUE(second.Emp_Num.is_null());

    const Samples& third = b.sample()(3);
    EXPECT_EQ(third.Position, 0);
    EXPECT_EQ(third.Sample_ID, Variant(QString("77")));
    EXPECT_EQ(third.Weight, Variant(QString("")));
    EXPECT_TRUE(third.Emp_Num.is_empty());
    // Adding slots only edits the list; no statement runs.
    EXPECT_TRUE(db.statements.empty());
}

TEST_F(BatchTest, SaveCallText) {
    slot(QString("A1"), "SAMPLE", QString("0.512"), Variant::null());
    slot(QString("B2"), "SAMPLE", Variant::null(), Variant::null());
    // A sample id with a quote, a numeric weight and an employee, to show how each is written into
    // the call.
    slot(QString("O'7"), "STD", 0.25, 1002);
    db.always(save_reply(0, QString("SAVED"), 501, QString("KF01_20250310_1")));
    // The test group is matched as given, without trimming, so " KF" with its leading blank is
    // refused.
    EXPECT_FALSE(
        b.Save_Batch(QString(" 501 "), QString(" KF01_20250310_1 "), QString(" KF01 "), " KF"));
    // " KF" is no batch test group: nothing ran.
    EXPECT_TRUE(db.statements.empty());

    EXPECT_TRUE(
        b.Save_Batch(QString(" 501 "), QString(" KF01_20250310_1 "), QString(" KF01 "), "KF"));
    ASSERT_EQ(db.statements.size(), 1u);
    // Each list is comma-joined after a leading comma and ends with two extra commas: three ids
    // give ",A1,B2,O7,,". Quotes are dropped from items. The id, name and instrument are trimmed.
    // The lab code is not one of the arguments.
    EXPECT_EQ(
        db.statements[0],
        "exec labrack.dbo.set_batch_samples    @batch_id = 501, @batch_name = "
        "'KF01_20250310_1', @sample_id = ',A1,B2,O7,,', @sample_type = ',SAMPLE,SAMPLE,STD,,', "
        "@weight = ',0.512,,0.25,,', @emp_num = ',,,1002,,', @instrument_id = 'KF01', "
        "@test_group = 'KF', @lab_code = 'VELTRA'");
    // A weighed slot without an employee keeps the empty text it was sent with.
    EXPECT_FALSE(b.sample()(1).Emp_Num.is_null());
    EXPECT_EQ(b.sample()(1).Emp_Num.to_text(), "");
    EXPECT_TRUE(b.sample()(2).Emp_Num.is_null());
    EXPECT_EQ(b.sample()(3).Sample_ID.to_text(), "O'7");  // the slot itself is not changed
}

// The id is sent as a number only if its trimmed text is a whole number, otherwise as null. The
// name is trimmed, blank, empty and null names become null, and quotes are doubled.
TEST_F(BatchTest, BatchIdAndNameParts) {
    struct Case {
        const char* what;
        Variant id;
        Variant name;
        const char* expected;
    };
    const Case cases[] = {
        {"number", 501, QString("N"), "@batch_id = 501, @batch_name = 'N', "},
        {"numeric text", QString(" 12 "), QString(" N "), "@batch_id = 12, @batch_name = 'N', "},
        {"no number", QString("12; drop"), QString("N"), "@batch_id = null, @batch_name = 'N', "},
        {"blank", QString("  "), QString("  "), "@batch_id = null, @batch_name = null, "},
        {"empty", Variant(), Variant(), "@batch_id = null, @batch_name = null, "},
        {"null", Variant::null(), Variant::null(), "@batch_id = null, @batch_name = null, "},
        {"quote in the name", 501, QString("O'Neil"), "@batch_id = 501, @batch_name = 'O''Neil', "},
    };
    slot(QString("A1"), "SAMPLE", Variant::null(), Variant::null());
    db.always(save_reply(0, QString("SAVED"), 501, QString("N")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared per case so the single statement checked is this case's own.
        db.statements.clear();
        b.Save_Batch(c.id, c.name, QString("KF01"), "KF");
        ASSERT_EQ(db.statements.size(), 1u);
        EXPECT_TRUE(db.statements[0].contains(c.expected)) << db.statements[0].toStdString();
    }
}

// Only KF, TBN and "TAN Auto" pass, matched exactly and with case. A null instrument is refused as
// well. A refused save runs no statement.
TEST_F(BatchTest, SaveRunsNothingOutsideTheBatchTestGroups) {
    slot(QString("A1"), "SAMPLE", Variant::null(), Variant::null());
    slot(QString(""), "SAMPLE", Variant::null(), Variant::null());
    struct Case {
        const char* what;
        Variant instrument;
        QString group;
        bool saves;
    };
    const Case cases[] = {
        {"KF", QString("KF01"), "KF", true},
        {"TBN", QString("KF01"), "TBN", true},
        {"TAN Auto", QString("KF01"), "TAN Auto", true},
        {"upper-case TAN AUTO", QString("KF01"), "TAN AUTO", false},
        {"lower-case kf", QString("KF01"), "kf", false},
        {"PQ", QString("KF01"), "PQ", false},
        {"blank group", QString("KF01"), "   ", false},
        {"null instrument", Variant::null(), "KF", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db.statements.clear();
        db.always(save_reply(0, QString("SAVED"), 9, QString("N")));
        // Set beforehand so a refused save shows it resets the flag to false.
        b.is_RackFull = true;
        EXPECT_EQ(b.Save_Batch(501, QString("N"), c.instrument, c.group), c.saves);
        EXPECT_EQ(db.statements.size(), c.saves ? 1u : 0u);
        EXPECT_EQ(b.is_RackFull, c.saves);  // one of the two slots is empty
    }
}

// An empty list is refused with no call, and the full flag is cleared.
TEST_F(BatchTest, EmptyListSavesNothing) {
    b.is_RackFull = true;
    EXPECT_FALSE(b.Save_Batch(501, QString("N"), QString("KF01"), "KF"));
    EXPECT_TRUE(db.statements.empty());
    EXPECT_FALSE(b.is_RackFull);
}

// A blank, null or never-set id all count as a slot without a sample. Full means exactly one such
// slot: zero or two give false, and a lone empty slot gives true.
TEST_F(BatchTest, RackIsFullWhenExactlyOneSlotHasNoSample) {
    struct Case {
        const char* what;
        std::vector<Variant> ids;
        bool full;
    };
    const Case cases[] = {
        {"one blank of three", {QString("A"), QString("  "), QString("C")}, true},
        {"one null of three", {QString("A"), Variant::null(), QString("C")}, true},
        {"one never set", {QString("A"), Variant(), QString("C")}, true},
        {"all filled", {QString("A"), QString("B"), QString("C")}, false},
        {"two blank", {QString("A"), QString(""), Variant::null()}, false},
        {"a lone blank slot", {QString("")}, true},
    };
    db.always(save_reply(0, QString("SAVED"), 501, QString("N")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The slot list is reset between cases; the one canned reply serves them all.
        b.sample().Clear();
        for (const Variant& id : c.ids) slot(id, "SAMPLE", Variant::null(), Variant::null());
        EXPECT_TRUE(b.Save_Batch(501, QString("N"), QString("KF01"), "KF"));
        EXPECT_EQ(b.is_RackFull, c.full);
    }
}

// ERROR 0, as a number or the text "0", means saved, and Batch_Id and Batch_ are taken from the
// reply. A non-zero or null ERROR alerts with a fixed prefix and the trimmed message, and the
// fields stay. No row, no row set or a failed call gives false with no alert.
TEST_F(BatchTest, SaveReplies) {
    struct Case {
        const char* what;
        Reply reply;
        bool saved;
        QString alert;  // "" for none
    };
    const Case cases[] = {
        {"saved", save_reply(0, QString("SAVED"), 612, QString("KF01_20250311_612")), true, ""},
        {"saved, error as text", save_reply(QString("0"), Variant::null(), 612, QString("B")), true,
         ""},
        {"saved without a name", save_reply(0, QString("SAVED"), 612, Variant::null()), true, ""},
        {"refused", save_reply(3, QString(" Batch 501 is closed. "), 501, Variant::null()), false,
         "Error occured during save:\r\n\r\nBatch 501 is closed."},
        {"refused, null error", save_reply(Variant::null(), QString("odd"), 501, Variant::null()),
         false, "Error occured during save:\r\n\r\nodd"},
        {"no row", Reply::table({"ERROR", "MESSAGE", "BATCH_ID", "BATCH_NAME"}), false, ""},
        {"no row set", Reply::no_row_set(), false, ""},
        {"call failed", Reply::failed(), false, ""},
    };
    slot(QString("A1"), "SAMPLE", Variant::null(), Variant::null());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        alerts.clear();
        // Reset each round so the checks show whether this reply, and not an earlier one, changed
        // the fields.
        b.Batch_Id = 501;
        b.Batch_ = "old";
        db.always(c.reply);
        EXPECT_EQ(b.Save_Batch(501, Variant::null(), QString("KF01"), "KF"), c.saved);
        if (c.saved) {
            EXPECT_EQ(b.Batch_Id, Variant(612));
            EXPECT_NE(b.Batch_, "old");
        } else {
            EXPECT_EQ(b.Batch_Id, Variant(501));
            EXPECT_EQ(b.Batch_, "old");
        }
        EXPECT_EQ(alerts, c.alert.isEmpty() ? QStringList() : QStringList{c.alert});
    }
}

TEST_F(BatchTest, CommaInsideAnItemIsRefusedBeforeAnythingChanges) {
    slot(QString("A1"), "SAMPLE", QString("0.5"), Variant::null());
    slot(QString("B2"), "SAMPLE", QString("0,512"), 1002);
    EXPECT_FALSE(b.Save_Batch(501, QString("N"), QString("KF01"), "KF"));
    EXPECT_TRUE(db.statements.empty());
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].contains("slot 2")) << alerts[0].toStdString();
    EXPECT_TRUE(b.sample()(1).Emp_Num.is_null());
    EXPECT_FALSE(b.is_RackFull);
}

// Id and position must read as numbers but are sent as the texts given, blanks included. Only
// ERROR 0 deletes. A refusal alerts with the trimmed message and no prefix, and an empty reply
// returns false silently. A non-numeric or null argument runs nothing.
TEST_F(BatchTest, DeleteSlot) {
    struct Case {
        const char* what;
        Variant id;
        Variant position;
        Reply reply;
        const char* sql;  // nullptr: nothing is run
        bool deleted;
        QString alert;
    };
    const Case cases[] = {
        {"deleted", 501, 2, outcome(0),
         "exec labrack.dbo.set_Batch_Sample_del @batch_id = 501, "
         "@position = 2",
         true, ""},
        {"texts as given", QString(" 501"), QString("2 "), outcome(0),
         "exec labrack.dbo.set_Batch_Sample_del @batch_id =  501, @position = 2 ", true, ""},
        {"refused", 501, 9, outcome(1, QString(" There is no slot 9 in batch 501. ")),
         "exec labrack.dbo.set_Batch_Sample_del @batch_id = 501, @position = 9", false,
         "There is no slot 9 in batch 501."},
        {"no columns", 501, 2, Reply::no_row_set(),
         "exec labrack.dbo.set_Batch_Sample_del @batch_id = 501, @position = 2", false, ""},
        {"no row", 501, 2, Reply::table({"ERROR", "MESSAGE"}),
         "exec labrack.dbo.set_Batch_Sample_del @batch_id = 501, @position = 2", false, ""},
        {"batch id with SQL", QString("501; delete"), 2, outcome(0), nullptr, false, ""},
        {"position no number", 501, QString("two"), outcome(0), nullptr, false, ""},
        {"null batch id", Variant::null(), 2, outcome(0), nullptr, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        alerts.clear();
        db.statements.clear();
        db.always(c.reply);
        EXPECT_EQ(b.Del_Sample_Position(c.id, c.position), c.deleted);
        if (c.sql) {
            ASSERT_EQ(db.statements.size(), 1u);
            EXPECT_EQ(db.statements[0], c.sql);
        } else {
            EXPECT_TRUE(db.statements.empty());
        }
        EXPECT_EQ(alerts, c.alert.isEmpty() ? QStringList() : QStringList{c.alert});
    }
}

// The id and file name are trimmed, and the file name's quotes are doubled. The completedBy text
// is fixed. A refusal alerts with the message as sent. A non-numeric or empty id, or a blank or
// null file name, runs nothing.
TEST_F(BatchTest, CloseBatch) {
    struct Case {
        const char* what;
        Variant id;
        Variant file;
        Reply reply;
        const char* sql;  // nullptr: nothing is run
        bool closed;
        QString alert;
    };
    const Case cases[] = {
        {"closed", QString(" 501 "), QString(" KF01_20250310_1.csv "), outcome(0),
         "exec labrack.dbo.Set_Batch_Closed @batch_id = 501, @file_name = "
         "'KF01_20250310_1.csv', @completedBy = 'JXRStation:Set_Batch_Closed'",
         true, ""},
        {"quote in the file name", 501, QString("O'Neil.csv"), outcome(0),
         "exec labrack.dbo.Set_Batch_Closed @batch_id = 501, @file_name = 'O''Neil.csv', "
         "@completedBy = 'JXRStation:Set_Batch_Closed'",
         true, ""},
        {"refused", 500, QString("f.csv"), outcome(2, QString("Batch 500 is closed already.")),
         "exec labrack.dbo.Set_Batch_Closed @batch_id = 500, @file_name = 'f.csv', "
         "@completedBy = 'JXRStation:Set_Batch_Closed'",
         false, "Batch 500 is closed already."},
        {"no row", 501, QString("f.csv"), Reply::table({"ERROR", "MESSAGE"}),
         "exec labrack.dbo.Set_Batch_Closed @batch_id = 501, @file_name = 'f.csv', "
         "@completedBy = 'JXRStation:Set_Batch_Closed'",
         false, ""},
        {"batch id no number", QString("abc"), QString("f.csv"), outcome(0), nullptr, false, ""},
        {"batch id empty", Variant(), QString("f.csv"), outcome(0), nullptr, false, ""},
        {"blank file name", 501, QString("   "), outcome(0), nullptr, false, ""},
        {"null file name", 501, Variant::null(), outcome(0), nullptr, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        alerts.clear();
        db.statements.clear();
        db.always(c.reply);
        EXPECT_EQ(b.Set_Batch_Closed(c.id, c.file), c.closed);
        if (c.sql) {
            ASSERT_EQ(db.statements.size(), 1u);
            EXPECT_EQ(db.statements[0], c.sql);
        } else {
            EXPECT_TRUE(db.statements.empty());
        }
        EXPECT_EQ(alerts, c.alert.isEmpty() ? QStringList() : QStringList{c.alert});
    }
}

// The id becomes a trimmed number or null, while lab code, instrument and group are trimmed. In
// the call the lab code comes before the instrument, unlike the argument order.
TEST_F(BatchTest, LoadSlotsCallText) {
    struct Case {
        Variant id;
        const char* part;
    };
    const Case cases[] = {
        {501, "@batch_id = 501, "},
        {QString(" 501 "), "@batch_id = 501, "},
        {QString(""), "@batch_id = null, "},
        {QString("   "), "@batch_id = null, "},
        {Variant(), "@batch_id = null, "},
        {Variant::null(), "@batch_id = null, "},
        {QString("abc"), "@batch_id = null, "},
    };
    for (const Case& c : cases) {
        db.statements.clear();
        b.Get_Batch_Samples(c.id, " KF01 ", " VELTRA ", " KF ");
        ASSERT_EQ(db.statements.size(), 1u);
        EXPECT_EQ(db.statements[0], QString("exec labrack.dbo.get_batch_samples ") + c.part +
                                        "@lab_code = 'VELTRA', @instrument_id = 'KF01', "
                                        "@test_group = 'KF'");
    }
}

// Only rows with ERROR 0 become slots; rows with ERROR 1 or null are skipped. The old slots are
// replaced. Ids and weights are trimmed to text, and a filled slot gets the logged-in employee's
// number.
TEST_F(BatchTest, LoadReplacesTheSlotsAndHandsTheReplyBackFromItsFirstRow) {
    slot(QString("OLD"), "SAMPLE", Variant::null(), Variant::null());
    the_Employee().Emp_Num = 1005;
    db.always(Reply::table(
        kSlotColumns,
        {slot_row(0, 1, QString(" 07310071 "), QString("SAMPLE"), QString("0.512")),
         slot_row(1, 2, QString("SKIPPED"), QString("SAMPLE"), QString("0.5")),
         slot_row(0, 3, Variant::null(), Variant::null(), Variant::null()),
         slot_row(Variant::null(), 4, QString("SKIPPED TOO"), QString("SAMPLE"), Variant::null()),
         slot_row(0, 5, QString("07310075"), QString("STD"), QString(" 0.25 "))}));
    // The reply comes back rewound to its first row, unfiltered and untrimmed.
    ResultSet rs = b.Get_Batch_Samples(501, "KF01", "VELTRA", "KF");

    ASSERT_EQ(b.sample().Count(), 3);
    const Samples& a = b.sample()(1);
    EXPECT_EQ(a.Batch_Id, Variant(501));
    EXPECT_EQ(a.Position, 1);
    EXPECT_EQ(a.Sample_ID, Variant(QString("07310071")));
    EXPECT_EQ(a.Sample_Type, "SAMPLE");
    EXPECT_EQ(a.Weight, Variant(QString("0.512")));
    EXPECT_EQ(a.Emp_Num, Variant(1005));  // the logged-in technician, not the row's
    const Samples& empty = b.sample()(2);
    EXPECT_EQ(empty.Position, 3);
    // The row without sample, type or weight keeps its employee null as well.
    EXPECT_TRUE(empty.Sample_ID.is_null());
    EXPECT_TRUE(empty.Weight.is_null());
    EXPECT_TRUE(empty.Emp_Num.is_null());
    EXPECT_EQ(b.sample()(3).Weight, Variant(QString("0.25")));

    // The caller reads the whole reply again from its first row.
    QStringList ids;
    while (!rs.eof()) {
        ids << rs.field("SAMPLE_ID").text_or_empty();
        rs.move_next();
    }
    // The skipped rows are still in the reply, and the null id reads as "".
    EXPECT_EQ(ids, (QStringList{" 07310071 ", "SKIPPED", "", "SKIPPED TOO", "07310075"}));
}

// The list is replaced only when there are rows, so empty or failed replies leave it as it was.
TEST_F(BatchTest, LoadWithoutRowsKeepsTheSlots) {
    slot(QString("KEEP"), "SAMPLE", Variant::null(), Variant::null());
    struct Case {
        const char* what;
        Reply reply;
    };
    const Case cases[] = {
        {"no rows", Reply::table(kSlotColumns)},
        {"call failed", Reply::failed()},
        {"no row set", Reply::no_row_set()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db.always(c.reply);
        b.Get_Batch_Samples(501, "KF01", "VELTRA", "KF");
        ASSERT_EQ(b.sample().Count(), 1);
        EXPECT_EQ(b.sample()(1).Sample_ID.to_text(), "KEEP");
    }
    // A reply without a column the slots need is raised, and the slots stay.
    db.always(Reply::table({"ERROR", "BATCH_ID", "POSITION", "SAMPLE_ID"},
                           {{0, 501, 1, QString("NEW")}}));
    // The missing columns raise an error before the list is touched.
    EXPECT_THROW(b.Get_Batch_Samples(501, "KF01", "VELTRA", "KF"), platform::RuntimeError);
    ASSERT_EQ(b.sample().Count(), 1);
    EXPECT_EQ(b.sample()(1).Sample_ID.to_text(), "KEEP");
}

TEST_F(BatchTest, QueriesAndFolderLookup) {
    db.always(Reply::table({"RACK_DESC"}, {{QString("KF-0401")}}));
    // The rack query trims its arguments. get_active_batch trims only the group and takes the lab
    // code from elsewhere.
    ResultSet racks = b.Get_Available_Racks(" KF01 ", " KF ");
    EXPECT_EQ(racks.field("RACK_DESC").to_text(), "KF-0401");
    b.get_active_batch(" KF ");
    ASSERT_EQ(db.statements.size(), 2u);
    EXPECT_EQ(db.statements[0],
              "exec labrack.dbo.get_BatchRacks_Available @instrument_id = 'KF01', @test_group = "
              "'KF'");
    EXPECT_EQ(db.statements[1],
              "select  ibl.* from    labrack.dbo.instrument_batch_log ibl (nolock) Where   "
              "ibl.Date_Completed is null and     ibl.[fileName] is null and     test_group = 'KF' "
              "and     lab_code = 'VELTRA' ");

    struct Case {
        const char* what;
        Reply reply;
        bool found;
        QString dir;
    };
    // Errors attached to a reply that still has its row do not stop the lookup and raise no alert.
    Reply with_entry = Reply::table({"BATCHFILE_LOCATION"}, {{QString("/srv/kf/")}});
    with_entry.errors.push_back({50000, "42000", "not shown"});
    const Case cases[] = {
        {"found", Reply::table({"BATCHFILE_LOCATION"}, {{QString("/srv/kf/")}}), true, "/srv/kf/"},
        {"errors are not shown", with_entry, true, "/srv/kf/"},
        {"no folder set up", Reply::table({"BATCHFILE_LOCATION"}, {{Variant::null()}}), false,
         "before"},
        {"no row", Reply::table({"BATCHFILE_LOCATION"}), false, "before"},
        {"call failed", Reply::failed(), false, "before"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db.statements.clear();
        db.always(c.reply);
        b.Export_Dir = "before";
        // Export_Dir changes only when a non-null folder comes back. Otherwise the result is false
        // and "before" stays.
        EXPECT_EQ(b.Set_BatchFile_Location(" KF01 ", " KF "), c.found);
        EXPECT_EQ(b.Export_Dir, c.dir);
        ASSERT_EQ(db.statements.size(), 1u);
        EXPECT_EQ(db.statements[0],
                  "select batchfile_location = labrack.dbo.get_batchfile_directory('KF01', 'KF')");
    }
    EXPECT_TRUE(alerts.isEmpty());
}

// When the database cannot be reached, save, load and close throw to the caller, and the slot list
// keeps its single slot.
TEST_F(BatchTest, UnreachableDatabaseIsRaisedToTheCaller) {
    db.unreachable = true;
    slot(QString("A1"), "SAMPLE", Variant::null(), Variant::null());
    EXPECT_THROW(b.Save_Batch(501, QString("N"), QString("KF01"), "KF"), platform::RuntimeError);
    EXPECT_THROW(b.Get_Batch_Samples(501, "KF01", "VELTRA", "KF"), platform::RuntimeError);
    EXPECT_THROW(b.Set_Batch_Closed(501, QString("f.csv")), platform::RuntimeError);
    EXPECT_EQ(b.sample().Count(), 1);
}

// ---- Round trip in the embedded laboratory database ---------------------------------------

class BatchLabDb : public EmbeddedLabDbFixture {
  protected:
    // Counts the rows by walking the set to its end.
    int rows_of(ResultSet rs) {
        int n = 0;
        while (!rs.eof()) {
            ++n;
            rs.move_next();
        }
        return n;
    }
    Batch b;
};

// The demo data has one open KF batch, 501, with three slots.
TEST_F(BatchLabDb, LoadFillSaveDeleteAndClose) {
    // The open KF batch of the demo data.
    ResultSet open = b.get_active_batch("KF");
    ASSERT_FALSE(open.eof());
    const Variant batch_id = open.field("BATCH_ID");
    EXPECT_EQ(batch_id.to_int32(), 501);
    open.move_next();
    EXPECT_TRUE(open.eof());
    open.close();

    // By id, and as the instrument's open batch when the id is no number.
    ResultSet reply = b.Get_Batch_Samples(batch_id, "KF01", "VELTRA", "KF");
    EXPECT_EQ(rows_of(reply), 3);
    ASSERT_EQ(b.sample().Count(), 3);
    b.sample().Clear();
    // Empty text is no number, so the instrument's open batch is loaded instead.
    b.Get_Batch_Samples(QString(""), "KF01", "VELTRA", "KF");
    ASSERT_EQ(b.sample().Count(), 3);
    EXPECT_EQ(b.sample()(3).Position, 3);
    EXPECT_EQ(b.sample()(1).Weight.to_text(), "0.512");
    EXPECT_EQ(b.sample()(1).Emp_Num, Variant(static_cast<int>(kTechnician)));

    // Fill: a weighed sample, an empty slot, and a sample not weighed yet.
    b.Add_New_Batch_Sample(batch_id, 4, QString("07310099"), QString("SAMPLE"), QString(" 0.498 "),
                           static_cast<int>(kColleague));
    b.Add_New_Batch_Sample(batch_id, 5, Variant::null(), QString("SAMPLE"), Variant::null(),
                           Variant::null());
    b.Add_New_Batch_Sample(batch_id, 6, QString("O'Neil"), QString("SAMPLE"), Variant::null(),
                           Variant::null());
    // Saves with a null name; the name comes back from the reply.
    ASSERT_TRUE(b.Save_Batch(batch_id, Variant::null(), QString("KF01"), "KF"))
        << alerts.join("|").toStdString();
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_EQ(b.Batch_Id.to_int32(), 501);
    EXPECT_EQ(b.Batch_, "KF01_20250310_1");
    // Only slot 5 lacks a sample, so the batch counts as full.
    EXPECT_TRUE(b.is_RackFull);  // exactly one slot without a sample

    b.Get_Batch_Samples(batch_id, "KF01", "VELTRA", "KF");
    ASSERT_EQ(b.sample().Count(), 6);
    EXPECT_EQ(b.sample()(4).Sample_ID.to_text(), "07310099");
    EXPECT_EQ(b.sample()(4).Weight.to_text(), "0.498");
    EXPECT_TRUE(b.sample()(5).Sample_ID.is_null());
    // The quote was dropped from the id list when saved, so "O'Neil" reloads as "ONeil".
    EXPECT_EQ(b.sample()(6).Sample_ID.to_text(), "ONeil");
    EXPECT_TRUE(b.sample()(6).Weight.is_null());

    // Delete in the database only; the next load brings the list in line.
    EXPECT_TRUE(b.Del_Sample_Position(batch_id, 4));
    EXPECT_EQ(b.sample().Count(), 6);
    b.Get_Batch_Samples(batch_id, "KF01", "VELTRA", "KF");
    EXPECT_EQ(b.sample().Count(), 5);
    // Deleting the same position again is refused with one alert.
    EXPECT_FALSE(b.Del_Sample_Position(batch_id, 4));
    ASSERT_EQ(alerts.size(), 1);
    alerts.clear();

    ASSERT_TRUE(b.Set_BatchFile_Location("KF01", "KF"));
    EXPECT_EQ(b.Export_Dir, "/srv/lab/batches/kf/");

    EXPECT_TRUE(b.Set_Batch_Closed(batch_id, QString("KF01_20250310_1.csv")));
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_TRUE(b.get_active_batch("KF").eof());
    ResultSet closed = DB_Query(
        "select COMPLETED_BY, fileName from labrack.dbo.instrument_batch_log (nolock) where "
        "BATCH_ID = 501",
        true);
    ASSERT_FALSE(closed.eof());
    EXPECT_EQ(closed.field("COMPLETED_BY").to_text(), "JXRStation:Set_Batch_Closed");
    EXPECT_EQ(closed.field("fileName").to_text(), "KF01_20250310_1.csv");
    closed.close();

    // A closed batch is neither closed again nor saved into.
    EXPECT_FALSE(b.Set_Batch_Closed(batch_id, QString("again.csv")));
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].contains("closed")) << alerts[0].toStdString();
    EXPECT_FALSE(b.Save_Batch(batch_id, Variant::null(), QString("KF01"), "KF"));
    ASSERT_EQ(alerts.size(), 2);
    EXPECT_TRUE(alerts[1].startsWith("Error occured during save:\r\n\r\n"));
}

// A null batch id creates a new batch. Its id is above 501 and its name starts with the
// instrument. Both slots have samples, so it is not full.
TEST_F(BatchLabDb, NewBatchAndFolders) {
    b.Add_New_Batch_Sample(Variant::null(), 1, QString("TBN-A"), QString("SAMPLE"), QString("2.01"),
                           static_cast<int>(kTechnician));
    b.Add_New_Batch_Sample(Variant::null(), 2, QString("TBN-B"), QString("SAMPLE"), QString("1.98"),
                           Variant::null());
    ASSERT_TRUE(b.Save_Batch(Variant::null(), Variant::null(), QString("TBN01"), "TBN"))
        << alerts.join("|").toStdString();
    EXPECT_FALSE(b.is_RackFull);
    const int id = b.Batch_Id.to_int32();
    EXPECT_GT(id, 501);
    EXPECT_TRUE(b.Batch_.startsWith("TBN01_")) << b.Batch_.toStdString();

    Batch other;
    // "none" is no number, so this loads TBN01's open batch, the one just created.
    ResultSet rs = other.Get_Batch_Samples(QString("none"), "TBN01", "VELTRA", "TBN");
    ASSERT_EQ(other.sample().Count(), 2);
    EXPECT_EQ(other.sample()(1).Batch_Id.to_int32(), id);
    EXPECT_EQ(other.sample()(2).Weight.to_text(), "1.98");

    EXPECT_TRUE(b.Set_BatchFile_Location("TBN01", "TBN"));
    EXPECT_EQ(b.Export_Dir, "/srv/lab/batches/tbn01/");
    // TBN02 gets the tbn folder.
    EXPECT_TRUE(b.Set_BatchFile_Location("TBN02", "TBN"));
    EXPECT_EQ(b.Export_Dir, "/srv/lab/batches/tbn/");
    // KF01 has no folder under PQ: false, and Export_Dir keeps its last value.
    EXPECT_FALSE(b.Set_BatchFile_Location("KF01", "PQ"));
    EXPECT_EQ(b.Export_Dir, "/srv/lab/batches/tbn/");

    ResultSet racks = b.Get_Available_Racks("TBN01", "TBN");
    ASSERT_FALSE(racks.eof());
    EXPECT_EQ(racks.field("RACK_DESC").to_text(), "TBN-0501");
    EXPECT_TRUE(alerts.isEmpty());
}

}  // namespace
