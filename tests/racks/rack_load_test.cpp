// Loading a rack from labrack.dbo.outstanding_rackTests: statement text, padding of empty
// places, field conversions, the earliest receive time and the failure rule.
#include <gtest/gtest.h>

#include "platform/errors.h"
#include "racks/rack_fixture.h"
#include "results/jxr_fdm.h"

using platform::Variant;

namespace {

// Rack tests over the scripted fake database. The station stays at the fixture's JXR unless a test
// changes it, and the record class depends on the station.
class RackLoad : public RackFixture {
  protected:
    Rack& rack() { return the_Rack(); }

    // Checks that position index i is an empty slot with an empty record.
    void expect_empty_slot(int i) {
        // An empty slot keeps its 0-based index and has "0" as its Lab_Id both on the place and on
        // the record, which exists but is flagged isEmpty.
        SCOPED_TRACE(i);
        RackPositions& p = rack().Pos(i + 1);
        EXPECT_EQ(p.Pos, i);
        EXPECT_EQ(p.Status, "");
        EXPECT_EQ(p.Init_Status, "");
        EXPECT_FALSE(p.Active);
        EXPECT_EQ(p.Lab_Id, "0");
        EXPECT_EQ(p.Sample_Desc, "");
        EXPECT_EQ(p.Run_no, 0);
        ASSERT_TRUE(p.Rec);
        EXPECT_TRUE(p.Rec->isEmpty);
        EXPECT_EQ(p.Rec->Lab_Id, "0");
        EXPECT_EQ(p.Rec->Lab_Code, "");
    }
    // Checks that position index i holds the sample of the given rack POSITION.
    void expect_sample(int i, int position) {
        // The expected values come from SampleRow's defaults: "WO" plus the position, 5000 plus
        // the position, and READY.
        SCOPED_TRACE(i);
        RackPositions& p = rack().Pos(i + 1);
        EXPECT_EQ(p.Pos, i);
        EXPECT_EQ(p.Sample_Desc, QString("WO%1").arg(position));
        EXPECT_EQ(p.Lab_Id, QString::number(5000 + position));
        EXPECT_EQ(p.Status, "READY");
        EXPECT_TRUE(p.Active);
        ASSERT_TRUE(p.Rec);
        EXPECT_FALSE(p.Rec->isEmpty);
        EXPECT_EQ(p.Rec->Lab_Id, QString::number(5000 + position));
    }
};

// The description goes into the statement untouched, leading blank included, while the test group
// is trimmed. At the SCALE station two weight parameters and a trailing blank are added.
TEST_F(RackLoad, StatementTextKeepsDescriptionAndTrimsTestGroup) {
    db.always(rack_reply({}));
    rack().Rack_Load(" RACK 12", " PQ ");
    ASSERT_EQ(db.statements.size(), 1u);
    EXPECT_EQ(db.statements[0],
              "exec labrack.dbo.outstanding_rackTests @rack_desc = ' RACK 12', @test_group = 'PQ'");

    db.statements.clear();
    the_Employee().Station = "SCALE";
    rack().Rack_Load("R1", "KF");
    EXPECT_EQ(db.statements.at(0),
              "exec labrack.dbo.outstanding_rackTests @rack_desc = 'R1', @test_group = 'KF'"
              ", @weight_required = 1, @showWeighed = 0 ");
}

// The single quote is doubled so the string literal stays closed in the statement.
TEST_F(RackLoad, QuoteInDescriptionIsDoubled) {
    db.always(rack_reply({}));
    rack().Rack_Load("O'NEIL 3", "PQ");
    EXPECT_EQ(db.statements.at(0),
              "exec labrack.dbo.outstanding_rackTests @rack_desc = 'O''NEIL 3', "
              "@test_group = 'PQ'");
}

// Header values from an earlier rack are cleared, and twenty empty places are padded in. Rack_Date
// falls back to the load moment on the manual clock, and only the one select statement is sent.
TEST_F(RackLoad, NoRowsGivesTwentyEmptySlotsDatedAtLoad) {
    rack().Rack_id = "99";
    rack().Rack_Status = "OLD";
    rack().Curr_Station = "OTHER";
    db.always(rack_reply({}));
    clock.set(QDateTime(QDate(2026, 12, 13), QTime(10, 15, 0)));

    rack().Rack_Load("EMPTY RACK", "PQ");

    EXPECT_EQ(rack().Rack_id, "");
    EXPECT_EQ(rack().Rack_Status, "");
    EXPECT_EQ(rack().Curr_User, Variant(QString()));
    EXPECT_EQ(rack().Curr_Station, "");
    ASSERT_EQ(rack().Pos().Count(), 20);
    for (int i = 0; i < 20; ++i) expect_empty_slot(i);
    EXPECT_EQ(rack().Rack_Date, clock.now());
    EXPECT_EQ(db.statements.size(), 1u);  // loading never acquires by itself
}

// The header is read from the first row: the id becomes text, Curr_User keeps its integer Variant,
// and the station is not trimmed.
TEST_F(RackLoad, RackHeaderComesFromTheFirstRow) {
    SampleRow first = at(1);
    first.rack_id = 4711;
    first.rack_status = QString("IN PROGRESS");
    first.curr_user = 17;
    first.curr_station = QString("JXR2  ");
    db.always(rack_reply({first, at(2)}));

    rack().Rack_Load("R", "PQ");

    EXPECT_EQ(rack().Rack_id, "4711");
    EXPECT_EQ(rack().Rack_Status, "IN PROGRESS");
    EXPECT_EQ(rack().Curr_User, Variant(17));
    EXPECT_EQ(rack().Curr_Station, "JXR2  ");  // as the database gives it
}

// A null status becomes an empty string, and a null user becomes an empty-text Variant rather than
// null.
TEST_F(RackLoad, NullHeaderColumnsLeaveHolderEmpty) {
    SampleRow first = at(1);
    first.rack_status = Variant::null();
    db.always(rack_reply({first}));
    rack().Rack_Load("R", "PQ");
    EXPECT_EQ(rack().Rack_id, "17");
    EXPECT_EQ(rack().Rack_Status, "");
    EXPECT_EQ(rack().Curr_User, Variant(QString()));
    EXPECT_EQ(rack().Curr_Station, "");
}

// POSITION p lands on index p − 1, and the gaps before and after are padded with empty slots.
TEST_F(RackLoad, PositionsThreeAndSevenLandOnTheirTiles) {
    db.always(rack_reply({at(3), at(7)}));
    rack().Rack_Load("R", "PQ");

    ASSERT_EQ(rack().Pos().Count(), 20);
    expect_empty_slot(0);
    expect_empty_slot(1);
    expect_sample(2, 3);
    for (int i = 3; i <= 5; ++i) expect_empty_slot(i);
    expect_sample(6, 7);
    for (int i = 7; i < 20; ++i) expect_empty_slot(i);
}

TEST_F(RackLoad, TwentyFiveRowsGiveTwentyFivePositions) {
    std::vector<SampleRow> rows;
    for (int p = 1; p <= 25; ++p) rows.push_back(at(p));
    db.always(rack_reply(rows));
    rack().Rack_Load("BIG", "PQ");
    ASSERT_EQ(rack().Pos().Count(), 25);
    for (int i = 0; i < 25; ++i) expect_sample(i, i + 1);
}

// Position 2 fills index 1. Position 1 comes later and lies behind the next free index, so it
// takes index 2 instead of overwriting anything; padding then runs up to twenty.
TEST_F(RackLoad, RowOutOfOrderTakesTheNextFreeIndex) {
    db.always(rack_reply({at(2), at(1)}));
    rack().Rack_Load("R", "PQ");
    ASSERT_EQ(rack().Pos().Count(), 20);
    expect_empty_slot(0);
    expect_sample(1, 2);
    EXPECT_EQ(rack().Pos(3).Sample_Desc, "WO1");
    EXPECT_EQ(rack().Pos(3).Pos, 2);
}

// " PENDING " is trimmed and loaded as DONE, both as status and as initial status. Priority,
// component code and target weight are trimmed, but the work order is not. The numeric lab id
// becomes text, and at JXR the record is a JXR_FDM carrying the same values, unsaved.
TEST_F(RackLoad, RowFieldsAreConverted) {
    SampleRow r = at(1);
    r.status = QString(" PENDING ");
    r.priority = QString(" RUSH ");
    r.run_no = 3;
    r.work_order = QString(" 00123 ");
    r.lab_id = 98765;
    r.lab_code = QString("VELTRA");
    r.component_code = QString(" GBX ");
    r.desired_weight = QString(" 12.5 ");
    r.dopicture = 1;
    db.always(rack_reply({r}));

    rack().Rack_Load("R", "PQ");

    RackPositions& p = rack().Pos(1);
    EXPECT_EQ(p.Status, "DONE");
    EXPECT_EQ(p.Init_Status, "DONE");
    EXPECT_TRUE(p.Active);
    EXPECT_EQ(p.Priority, "RUSH");
    EXPECT_EQ(p.Run_no, 3);
    EXPECT_EQ(p.Sample_Desc, " 00123 ");  // the work order as given
    EXPECT_EQ(p.Lab_Id, "98765");
    EXPECT_EQ(p.Component_Code, "GBX");
    EXPECT_EQ(p.TargetWeight, "12.5");
    EXPECT_TRUE(p.doPicture);
    EXPECT_FALSE(p.isSaved);

    auto* rec = dynamic_cast<JXR_FDM*>(p.Rec.get());
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->Lab_Id, "98765");
    EXPECT_EQ(rec->Lab_Code, "VELTRA");
    EXPECT_EQ(rec->Run_no, 3);
    EXPECT_EQ(rec->Priority, "RUSH");
    EXPECT_EQ(rec->Status, "DONE");
    EXPECT_FALSE(rec->isEmpty);
    EXPECT_FALSE(rec->saveOk);
}

// A null or blank weight gives "", and a number gives its text. In these cases only DOPICTURE 1
// sets doPicture and only an empty status clears Active (HOLD stays active). Init_Status always
// equals Status after a load.
TEST_F(RackLoad, OptionalAndFlagColumns) {
    struct Case {
        Variant desired_weight;
        Variant dopicture;
        Variant status;
        QString target_weight;
        bool picture;
        bool active;
    };
    const Case cases[] = {
        {Variant::null(), 1, QString("READY"), "", true, true},
        {QString("  "), 0, QString("DONE"), "", false, true},
        {QString("250"), 2, QString("HOLD"), "250", false, true},
        {15, -1, QString(""), "15", false, false},
    };
    for (const Case& c : cases) {
        SampleRow r = at(1);
        r.desired_weight = c.desired_weight;
        r.dopicture = c.dopicture;
        r.status = c.status;
        db.always(rack_reply({r}));
        rack().Rack_Load("R", "PQ");
        RackPositions& p = rack().Pos(1);
        SCOPED_TRACE(c.target_weight.toStdString());
        EXPECT_EQ(p.TargetWeight, c.target_weight);
        EXPECT_EQ(p.doPicture, c.picture);
        EXPECT_EQ(p.Active, c.active);
        EXPECT_EQ(p.Init_Status, p.Status);
    }
}

// Null receive times are skipped, and the earliest of the rest wins: 09 December 07:45:10 here.
TEST_F(RackLoad, RackDateIsTheEarliestReceiveTime) {
    clock.set(QDateTime(QDate(2026, 12, 13), QTime(8, 0, 0)));
    SampleRow a = at(1), b = at(2), c = at(3);
    a.received = QString("2026-12-10 14:00:00");
    b.received = QString("2026-12-09 07:45:10");
    c.received = Variant::null();
    db.always(rack_reply({a, b, c}));
    rack().Rack_Load("R", "PQ");
    EXPECT_EQ(rack().Rack_Date, QDateTime(QDate(2026, 12, 9), QTime(7, 45, 10)));

    // Every sample received after the load moment: the load moment stands.
    a.received = b.received = QString("2026-12-14 00:00:00");
    db.always(rack_reply({a, b}));
    rack().Rack_Load("R", "PQ");
    EXPECT_EQ(rack().Rack_Date, clock.now());
}

// A bad row adds nothing and the load goes on. Its index stays empty only because padding runs up
// to the next row's position 3. 70000 lies beyond the int16 range. Rack_Date comes from the first
// row, because its 28 November date is earlier than at(3)'s default.
TEST_F(RackLoad, BadLaterRowBecomesAnEmptySlotAndTheLoadGoesOn) {
    struct Case {
        const char* what;
        SampleRow bad;
    };
    std::vector<Case> cases;
    {
        SampleRow r = at(2);
        r.status = Variant::null();
        cases.push_back({"null STATUS", r});
    }
    {
        SampleRow r = at(2);
        r.run_no = 70000;
        cases.push_back({"RUN_NO beyond 16 bits", r});
    }
    {
        SampleRow r = at(2);
        r.lab_id = Variant::null();
        cases.push_back({"null LAB_ID", r});
    }
    {
        SampleRow r = at(2);
        r.dopicture = QString("yes");
        cases.push_back({"DOPICTURE not a number", r});
    }
    {
        SampleRow r = at(2);
        r.received = QString("not a date");
        r.status = Variant::null();
        cases.push_back({"bad date and null STATUS", r});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SampleRow first = at(1);
        first.received = QString("2026-11-28 06:00:00");
        db.always(rack_reply({first, c.bad, at(3)}));
        ASSERT_NO_THROW(rack().Rack_Load("R", "PQ"));
        ASSERT_EQ(rack().Pos().Count(), 20);
        expect_sample(0, 1);
        expect_empty_slot(1);
        expect_sample(2, 3);
        for (int i = 3; i < 20; ++i) expect_empty_slot(i);
        EXPECT_EQ(rack().Rack_Date, QDateTime(QDate(2026, 11, 28), QTime(6, 0, 0)));
    }
}

// Rows 1–21 load and the bad row 22 adds nothing; with 21 places already there, no padding
// follows.
TEST_F(RackLoad, BadLastRowOfALongRackStillLeavesEveryOtherSample) {
    std::vector<SampleRow> rows;
    for (int p = 1; p <= 22; ++p) rows.push_back(at(p));
    rows.back().status = Variant::null();
    db.always(rack_reply(rows));
    ASSERT_NO_THROW(rack().Rack_Load("R", "PQ"));
    ASSERT_EQ(rack().Pos().Count(), 21);
    for (int i = 0; i < 21; ++i) expect_sample(i, i + 1);
}

// Errors reach the caller as platform::RuntimeError when they happen before any sample is loaded.
TEST_F(RackLoad, FailureBeforeTheFirstRowGoesToTheCaller) {
    // The statement cannot run: the caller hears of it, nothing is loaded.
    db.always(fakedb::Reply::failed());
    EXPECT_THROW(rack().Rack_Load("R", "PQ"), platform::RuntimeError);
    EXPECT_EQ(rack().Pos().Count(), 0);

    // The rack has no id.
    SampleRow first = at(1);
    // Without a rack id nothing is added and the id stays empty.
    first.rack_id = Variant::null();
    db.always(rack_reply({first, at(2)}));
    EXPECT_THROW(rack().Rack_Load("R", "PQ"), platform::RuntimeError);
    EXPECT_EQ(rack().Pos().Count(), 0);
    EXPECT_EQ(rack().Rack_id, "");

    // The first row is bad: the slots before it stay, nothing else is added.
    first = at(3);
    first.status = Variant::null();
    db.always(rack_reply({first, at(4)}));
    EXPECT_THROW(rack().Rack_Load("R", "PQ"), platform::RuntimeError);
    ASSERT_EQ(rack().Pos().Count(), 2);
    expect_empty_slot(0);
    expect_empty_slot(1);
    EXPECT_EQ(rack().Rack_id, "17");

    // The database cannot be reached.
    db.unreachable = true;
    EXPECT_THROW(rack().Rack_Load("R", "PQ"), platform::RuntimeError);
    EXPECT_EQ(rack().Pos().Count(), 0);
}

// The record class is chosen by exact station name, so "jxr", "JXR " and "" give no record. Every
// place gets a record of the chosen class, with the padding ones flagged empty and carrying Lab_Id
// "0".
TEST_F(RackLoad, RecordClassFollowsTheStationName) {
    struct Case {
        const char* station;
        const char* record;  // nullptr: no record
    };
    const Case cases[] = {
        {"JXR", "JXR_FDM"},      {"PC", "PrtCount"},     {"PARTICLE COUNT", "PrtCount"},
        {"SCREENING", "Screen"}, {"SCREEN", "Screen"},   {"SPAT", "Screen"},
        {"VISUAL", "Screen"},    {"SCALE", "Weights"},   {"WEIGH", "Weights"},
        {"PQ", nullptr},         {"screening", nullptr}, {"jxr", nullptr},
        {"JXR ", nullptr},       {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.station);
        the_Employee().Station = c.station;
        db.always(rack_reply({at(2)}));
        rack().Rack_Load("R", "PQ");
        ASSERT_EQ(rack().Pos().Count(), 20);
        for (int k = 1; k <= 20; ++k) {
            RackPositions& p = rack().Pos(k);
            if (c.record) {
                ASSERT_TRUE(p.Rec);
                EXPECT_EQ(p.Rec->class_name(), c.record);
                EXPECT_EQ(p.Rec->isEmpty, k != 2);
                EXPECT_EQ(p.Rec->Lab_Id, k == 2 ? "5002" : "0");
            } else {
                EXPECT_FALSE(p.Rec);
            }
        }
        // Without a record the positions are still filled.
        EXPECT_EQ(rack().Pos(2).Sample_Desc, "WO2");
        EXPECT_EQ(rack().Pos(2).Status, "READY");
    }
}

}  // namespace
