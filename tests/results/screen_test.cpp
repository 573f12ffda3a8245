// The visual screening record: rating scales and conversions, change detection, the load, save
// and test-action calls with their replies, and a load/save round trip in the embedded database.
#include "results/screen.h"

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "racks/labdb_fixture.h"
#include "racks/rack_fixture.h"

using fakedb::Reply;
using platform::RuntimeError;
using platform::Variant;

namespace {

// Every rating with its baseline, by the names the record's name table accepts.
struct Field {
    // Pointers to members let each test loop over every rating and its baseline without naming the
    // fields one by one.
    const char* name;
    QString Screen::*value;
    QString Screen::*baseline;
};
// Ten ratings. The two H2O_ entries form the water group and the other eight form the visual
// group.
const Field kFields[] = {
    {"APPEARANCE", &Screen::Appearance, &Screen::dflt_Appearance},
    {"BABBITT", &Screen::Babbitt, &Screen::dflt_Babbitt},
    {"DEBRIS", &Screen::Debris, &Screen::dflt_Debris},
    {"DIRT", &Screen::Dirt, &Screen::dflt_Dirt},
    {"H2O_EMUL", &Screen::H2O_Emul, &Screen::dflt_H2O_Emul},
    {"H2O_FREE", &Screen::H2O_Free, &Screen::dflt_H2O_Free},
    {"ODOR", &Screen::Odor, &Screen::dflt_Odor},
    {"PRECIPITATE", &Screen::Precipitate, &Screen::dflt_Precipitate},
    {"SILT", &Screen::Silt, &Screen::dflt_Silt},
    {"WHITE_METAL", &Screen::White_Metal, &Screen::dflt_White_Metal},
};

// Fills both groups. Any type other than exactly "VISUAL" selects the water group.
void rate_all_normal(Screen& s) {
    s.SetValues("VISUAL", true);
    s.SetValues("WATER", true);
}

TEST(ScreenRecord, NewRecordIsUnratedAndUnchanged) {
    Screen s;
    EXPECT_EQ(s.Insert_Code, "Default test package");
    for (const Field& f : kFields) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(s.*f.value, "");
        EXPECT_EQ(s.*f.baseline, "");
    }
    EXPECT_FALSE(s.isChanged());
    EXPECT_FALSE(s.Edited);
    EXPECT_FALSE(s.wasViewed);
    // Group statuses come back as text: "-1" for a group with an empty rating, "0" for a complete
    // group. IMAGE reads "0" from status_Image 0.
    EXPECT_EQ(s.Get_Field_Status("VISUAL"), "-1");
    EXPECT_EQ(s.Get_Field_Status("SPAT"), "-1");
    EXPECT_EQ(s.Get_Field_Status("IMAGE"), "0");
    EXPECT_EQ(s.dflt_status_Image, 0);
}

TEST(ScreenRecord, SetValuesFillsOrClearsOneGroup) {
    Screen s;
    // Appearance and Odor get the first word of their own scales (NORML). The six amount ratings
    // get NONE. The water ratings are untouched.
    s.SetValues("VISUAL", true);
    EXPECT_EQ(s.Appearance, "NORML");
    EXPECT_EQ(s.Odor, "NORML");
    for (auto f : {&Screen::Babbitt, &Screen::Debris, &Screen::Dirt, &Screen::Precipitate,
                   &Screen::Silt, &Screen::White_Metal})
        EXPECT_EQ(s.*f, "NONE");
    EXPECT_EQ(s.H2O_Emul, "");
    // Edited is set, and the ratings now differ from the empty baselines.
    EXPECT_TRUE(s.Edited);
    EXPECT_TRUE(s.isChanged());
    EXPECT_EQ(s.Get_Field_Status("VISUAL"), "0");
    EXPECT_EQ(s.Get_Field_Status("SPAT"), "-1");

    // The type is compared exactly: anything but "VISUAL" means the water group.
    Screen w;
    // "visual" does not equal "VISUAL", so it fills the water group with NEG.
    w.SetValues("visual", true);
    EXPECT_EQ(w.H2O_Emul, "NEG");
    EXPECT_EQ(w.H2O_Free, "NEG");
    EXPECT_EQ(w.Appearance, "");
    EXPECT_EQ(w.Get_Field_Status("SPAT"), "0");

    s.SetValues("WATER", true);
    // Passing false clears the group and resets Edited, even though the water group still holds
    // ratings.
    s.SetValues("VISUAL", false);
    EXPECT_EQ(s.Appearance, "");
    EXPECT_EQ(s.White_Metal, "");
    EXPECT_EQ(s.H2O_Free, "NEG");
    EXPECT_FALSE(s.Edited);
    // "SPAT" is not "VISUAL", so this clears the water group. With every rating empty again, the
    // record matches its baselines.
    s.SetValues("SPAT", false);
    EXPECT_EQ(s.H2O_Free, "");
    EXPECT_FALSE(s.isChanged());
}

TEST(ScreenRecord, RatingScalesByExactType) {
    const QString appearance = "NORML~LAYRD~MILKY~HAZY~GLYCL";
    const QString odour = "NORML~AMMON~BURNT~FREON~SOLVT~OTHER";
    const QString water = "NEG~0.1%~0.5%~1.0%~2.0%~5.0%~>10%";
    const QString amount = "NONE~VLITE~LIGHT~LTMOD~MODER~MDHVY~HEAVY";
    const struct {
        const char* type;
        QString scale;
    } cases[] = {
        {"APPEARANCE", appearance}, {"ODOR", odour},         {"H2O FREE", water},
        {"WATER", water},           {"H2O EMUL", water},     {"H2O_FREE", amount},
        {"odor", amount},           {"SILT", amount},        {"", amount},
        {"Appearance", amount},     {"WHITE METAL", amount},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(Screen::Rating_Strings(c.type), c.scale);
    }
}

// Field_Value_Get returns the zero-based position of the field's word in that field's own scale.
// For example, White_Metal "LTMOD" is 3 in NONE~VLITE~LIGHT~LTMOD. Names match in any case, with a
// blank, an underscore or nothing between words.
TEST(ScreenRecord, FieldValueGetByAliasInAnyCase) {
    Screen s;
    s.White_Metal = "LTMOD";
    s.Babbitt = "HEAVY";
    s.Appearance = "HAZY";
    s.Odor = "SOLVT";
    s.H2O_Emul = "2.0%";
    s.H2O_Free = ">10%";
    s.Silt = "VLITE";
    s.Dirt = "MODER";
    s.Precipitate = "LIGHT";
    s.Debris = "MDHVY";
    const struct {
        const char* name;
        int16_t position;
    } cases[] = {
        {"white metal", 3},
        {"WHITE_METAL", 3},
        {"WhiteMetal", 3},
        {"BABBITT", 6},
        {"yellow_metal", 6},
        {"YELLOWMETAL", 6},
        {"Appearance", 3},
        {"odor", 4},
        {"H2O EMUL", 4},
        {"h2oemul", 4},
        {"H2O_EMUL", 4},
        {"h2o free", 6},
        {"H2OFREE", 6},
        {"H2O_FREE", 6},
        {"SILT", 1},
        {"dirt", 4},
        {"PRECIPITATE", 2},
        {"Debris", 5},
        // Names outside the table read as an unrated amount.
        {"YELLOW METAL", 0},
        {"WATER", 0},
        {"", 0},
        {"H2O-FREE", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(s.Field_Value_Get(c.name), c.position);
    }

    // A word outside the field's scale (the scale is case-sensitive) and an empty field give 0.
    s.Appearance = "milky";
    EXPECT_EQ(s.Field_Value_Get("APPEARANCE"), 0);
    s.Appearance = "";
    EXPECT_EQ(s.Field_Value_Get("APPEARANCE"), 0);
}

// Field_Value_Set writes the word at the given position of the field's scale, so a get by the same
// name returns that position again.
TEST(ScreenRecord, FieldValueSetStoresTheWordOfTheFieldsScale) {
    const struct {
        const char* name;
        int16_t position;
        QString Screen::*field;
        const char* word;
    } cases[] = {
        {"ODOR", 5, &Screen::Odor, "OTHER"},
        {"appearance", 4, &Screen::Appearance, "GLYCL"},
        {"h2o_free", 6, &Screen::H2O_Free, ">10%"},
        {"H2O EMUL", 1, &Screen::H2O_Emul, "0.1%"},
        {"YellowMetal", 6, &Screen::Babbitt, "HEAVY"},
        {"WHITE METAL", 0, &Screen::White_Metal, "NONE"},
        {"silt", 3, &Screen::Silt, "LTMOD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Screen s;
        s.Field_Value_Set(c.name, c.position);
        EXPECT_EQ(s.*c.field, c.word);
        EXPECT_EQ(s.Field_Value_Get(c.name), c.position);
        EXPECT_TRUE(s.isChanged());
    }

    // Positions outside the scale fail and change nothing; unknown names change nothing.
    Screen s;
    s.Appearance = "HAZY";
    const struct {
        const char* name;
        int16_t position;
    } bad[] = {{"APPEARANCE", 5}, {"APPEARANCE", -1}, {"ODOR", 6}, {"H2O_FREE", 7}, {"DIRT", 7}};
    for (const auto& b : bad) {
        SCOPED_TRACE(b.name);
        try {
            s.Field_Value_Set(b.name, b.position);
            ADD_FAILURE() << "no error";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number(), platform::err::SubscriptOutOfRange);
        }
    }
    EXPECT_EQ(s.Appearance, "HAZY");
    // An unknown name raises nothing and writes nothing.
    s.Field_Value_Set("NOT A FIELD", 1);
    Screen fresh;
    fresh.Appearance = "HAZY";
    // Comparing every rating with a record that differs only in Appearance proves that no failed
    // call touched any field.
    for (const Field& f : kFields) EXPECT_EQ(s.*f.value, fresh.*f.value) << f.name;
}

TEST(ScreenRecord, GetRatingString) {
    Screen s;
    s.Appearance = "MILKY";
    s.Odor = "BURNT";
    s.H2O_Free = "0.5%";
    s.Babbitt = "LIGHT";
    s.White_Metal = "VLITE";
    const struct {
        const char* name;
        QString word;
    } cases[] = {
        {"APPEARANCE", "MILKY"},
        {"ODOR", "BURNT"},
        {"H2O FREE", "0.5%"},
        {"BABBITT", "LIGHT"},
        {"WHITE METAL", "VLITE"},
        {"H2O EMUL", ""},  // not rated
        {"SILT", ""},
        // Every accepted spelling reads its own field's scale.
        {"h2o_free", "0.5%"},
        {"H2OFREE", "0.5%"},
        {"appearance", "MILKY"},
        {"Odor", "BURNT"},
        {"yellow_metal", "LIGHT"},
        {"whitemetal", "VLITE"},
        // Names that are no field: the first word of the scale the name selects.
        {"NOT A FIELD", "NONE"},
        {"", "NONE"},
        {"WATER", "NEG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(s.Get_Rating_String(c.name), c.word);
    }
    // A word outside its scale reads as the scale's first word.
    s.Appearance = "milky";
    // An out-of-scale word reads as the scale's first word, matching Field_Value_Get's 0 for it.
    EXPECT_EQ(s.Get_Rating_String("APPEARANCE"), "NORML");
}

// For each rating alone, isChanged reacts to a value that differs from its baseline, then clears
// once the baseline matches, with a case-sensitive comparison.
TEST(ScreenRecord, ChangeDetectionComparesEveryRatingWithItsBaseline) {
    for (const Field& f : kFields) {
        SCOPED_TRACE(f.name);
        Screen s;
        s.*f.value = "X";
        EXPECT_TRUE(s.isChanged());
        s.*f.baseline = "X";
        EXPECT_FALSE(s.isChanged());
        s.*f.value = "x";  // exact, case-sensitive
        EXPECT_TRUE(s.isChanged());
    }
    // Statuses, the test action and the flags are not ratings.
    Screen s;
    s.status_Visual = -1;
    s.status_Spat = -1;
    s.status_Image = 1;
    s.Test_Action = "HOLD";
    s.Edited = true;
    s.wasViewed = true;
    s.Insert_Code = "Other";
    EXPECT_FALSE(s.isChanged());
}

// Clearing any single rating opens its own group and leaves the other group complete.
TEST(ScreenRecord, GroupStatus) {
    Screen s;
    rate_all_normal(s);
    EXPECT_EQ(s.Get_Field_Status("VISUAL"), "0");
    EXPECT_EQ(s.Get_Field_Status("SPAT"), "0");
    for (const Field& f : kFields) {
        SCOPED_TRACE(f.name);
        // Copied so that each pass empties only one rating of the fully rated record.
        Screen t = s;
        t.*f.value = "";
        const bool water = QString(f.name).startsWith("H2O");
        EXPECT_EQ(t.Get_Field_Status("VISUAL"), water ? "0" : "-1");
        EXPECT_EQ(t.Get_Field_Status("SPAT"), water ? "-1" : "0");
    }
    // status_Image values 2 and -1 both read "-1". Only the starting 0 has been seen to read "0".
    s.status_Image = 2;
    EXPECT_EQ(s.Get_Field_Status("IMAGE"), "-1");
    s.status_Image = -1;
    EXPECT_EQ(s.Get_Field_Status("IMAGE"), "-1");
    // Only the exact names VISUAL, SPAT and IMAGE are accepted. Lower case, other words, empty or
    // a trailing blank throw.
    for (const char* type : {"visual", "WATER", "", "IMAGE "})
        EXPECT_THROW(s.Get_Field_Status(type), RuntimeError) << type;
}

// ---- Database calls, against a recording double -----------------------------------------------

Reply save_reply(Variant status, Variant priority = QString(" RUSH ")) {
    return Reply::table({"LAB_STATUS", "SAMPLE_PRIORITY"}, {{status, priority}});
}

// The columns Get_Current_Results reads, in the order the load tests fill their rows.
QStringList query_columns() {
    return {"APPEARANCE",   "BABBITT",       "DEBRIS",      "DIRT", "H2O_EMUL",
            "H2O_FREE",     "ODOR",          "PRECIPITATE", "SILT", "WHITE_METAL",
            "STATUS_IMAGE", "STATUS_VISUAL", "STATUS_SPAT"};
}

// The seeded identity makes the call texts predictable and the status and priority changes
// visible.
class ScreenCalls : public RackFixture {
  protected:
    void SetUp() override {
        RackFixture::SetUp();
        rec.Lab_Id = "12345";
        rec.Lab_Code = "VELTRA";
        rec.Run_no = 1;
        rec.Status = "READY";
        rec.Priority = "NORMAL";
    }
    Screen rec;
};

// With both groups complete, each rating is sent quoted, followed by " ,". @completed is 'Y' and
// all three statuses are 0.
TEST_F(ScreenCalls, SaveCallTexts) {
    db.always(save_reply(QString("DONE")));
    rate_all_normal(rec);
    EXPECT_TRUE(rec.Save_Screen(1001, QString("SCREENING")));
    ASSERT_EQ(db.statements.size(), 1u);
    EXPECT_EQ(db.statements[0],
              "exec lab.dbo.tgrp_Screen_upd @labid = 12345, @saveaction = 'UPDATE', @testgroup = "
              "'SCREEN', @white_metal = 'NONE' , @babbitt = 'NONE' , @precipitate = 'NONE' , @silt "
              "= 'NONE' , @debris = 'NONE' , @dirt = 'NONE' , @appearance = 'NORML' , @odor = "
              "'NORML' , @h2o_emul = 'NEG' , @h2o_free = 'NEG' , @completed = 'Y', @runno = 1, "
              "@status_visual = 0, @status_spat = 0, @status_image = 0");

    // Partly rated, blanks trimmed, a quote doubled, the image group open, a rerun.
    Screen p;
    p.Lab_Id = " 678 ";
    p.Run_no = 2;
    p.H2O_Free = " 0.5% ";
    p.Appearance = "MIL'KY";
    p.Silt = "   ";
    p.status_Image = 1;
    EXPECT_TRUE(p.Save_Screen(1001, QString("SCREENING")));
    ASSERT_EQ(db.statements.size(), 2u);
    EXPECT_EQ(db.statements[1],
              "exec lab.dbo.tgrp_Screen_upd @labid = 678, @saveaction = 'UPDATE', @testgroup = "
              "'SCREEN', @white_metal = null, @babbitt = null, @precipitate = null, @silt = null, "
              "@debris = null, @dirt = null, @appearance = 'MIL''KY' , @odor = null, @h2o_emul = "
              "null, @h2o_free = '0.5%' , @completed = 'N', @runno = 2, @status_visual = -1, "
              "@status_spat = -1, @status_image = -1");
}

// A non-empty Test_Action replaces the ratings save with labtrack_testaction. The action is
// trimmed and has its quotes doubled, the lab id is trimmed and quoted, and an employee number
// given as text is trimmed.
TEST_F(ScreenCalls, TestActionAndQueryCallTexts) {
    db.always(save_reply(QString("HOLD")));
    rec.Lab_Id = " 12345 ";
    rec.Test_Action = " HOLD ";
    rec.Odor = "BURNT";
    EXPECT_TRUE(rec.Save_Screen(QString(" 1001 "), QString("SCREENING")));
    // The Odor change makes the record differ from its baseline again, so this second save is
    // sent.
    rec.Odor = "AMMON";
    rec.Test_Action = "IT'S GONE";
    EXPECT_TRUE(rec.Save_Screen(1002, Variant::null()));
    rec.Lab_Code = " VEL'TRA ";
    // A reply with columns but no row: only the query text matters here.
    db.always(Reply::table(query_columns()));
    rec.Get_Current_Results();
    ASSERT_EQ(db.statements.size(), 3u);
    EXPECT_EQ(db.statements[0],
              "exec lab.dbo.labtrack_testaction @empnum = 1001, @labId = '12345', @testgrp = "
              "'SCREEN', @testAction = 'HOLD'");
    EXPECT_EQ(db.statements[1],
              "exec lab.dbo.labtrack_testaction @empnum = 1002, @labId = '12345', @testgrp = "
              "'SCREEN', @testAction = 'IT''S GONE'");
    // The query trims the lab code and doubles its quote, and it asks for the record's own status.
    EXPECT_EQ(db.statements[2],
              "exec lab.dbo.tgrp_query @testgroup = 'SCREEN', @labid = 12345, @labcode = "
              "'VEL''TRA', @status = 'READY', @histories = 'N'");
}

TEST_F(ScreenCalls, NothingIsSentWithoutAChangeOrAValidSample) {
    db.always(save_reply(QString("DONE")));
    rec.Test_Action = "HOLD";
    rec.Edited = true;
    rec.wasViewed = true;
    // A Test_Action alone is not a change, so nothing is sent and the flags stay as they were.
    EXPECT_FALSE(rec.Save_Screen(1001, QString("SCREENING")));
    EXPECT_TRUE(rec.Edited);  // an unchanged record is left entirely alone
    EXPECT_TRUE(rec.wasViewed);

    // A filler position: nothing sent, the flags cleared, the ratings still unsaved.
    rec.Lab_Id = "0";
    rate_all_normal(rec);
    rec.wasViewed = true;
    EXPECT_FALSE(rec.Save_Screen(1001, QString("SCREENING")));
    EXPECT_FALSE(rec.Edited);
    EXPECT_FALSE(rec.wasViewed);
    EXPECT_TRUE(rec.isChanged());

    // A lab id or employee number that is no number never reaches the SQL text.
    for (const char* id : {"", "12a", "1; drop"}) {
        SCOPED_TRACE(id);
        rec.Lab_Id = id;
        rec.Edited = true;
        rec.Test_Action = "";
        // A lab id that is not a number stops the save before any SQL is built, keeping both the
        // changes and Edited.
        EXPECT_FALSE(rec.Save_Screen(1001, QString("SCREENING")));
        EXPECT_TRUE(rec.isChanged());
        EXPECT_TRUE(rec.Edited);
    }
    rec.Lab_Id = "12345";
    rec.Test_Action = "HOLD";
    // An employee number that is not a number is refused the same way.
    EXPECT_FALSE(rec.Save_Screen(QString("1001 or 1=1"), QString("SCREENING")));
    // None of the refused saves in this test sent a statement.
    EXPECT_TRUE(db.statements.empty());
    EXPECT_EQ(rec.Status, "READY");
}

TEST_F(ScreenCalls, StatusAfterASaveByStation) {
    struct Case {
        const char* what;
        Variant station;
        const char* rate;  // the group rated normal before the save ("" for one visual rating)
        QString action;
        Variant reply_status;
        QString status;
    };
    // A screening station (SCREENING, empty, null or numeric) keeps the database's trimmed status
    // but turns PENDING into DONE. SPAT or VISUAL gives DONE when its own group is complete, and
    // otherwise the database's status stands. With a test action the database's status stands,
    // except that PENDING still becomes DONE.
    const Case cases[] = {
        {"screening, pending turned done", QString("SCREENING"), "", "", QString("PENDING"),
         "DONE"},
        {"screening, database status stands", QString("SCREENING"), "WATER", "", QString(" READY "),
         "READY"},
        {"empty station is screening", QString(""), "WATER", "", QString("READY"), "READY"},
        {"null station is screening", Variant::null(), "WATER", "", QString("READY"), "READY"},
        {"numeric station is screening", 5, "WATER", "", QString("PENDING"), "DONE"},
        {"water station, water complete", QString("SPAT"), "WATER", "", QString("READY"), "DONE"},
        {"water station, water open", QString("SPAT"), "VISUAL", "", QString("READY"), "READY"},
        {"visual station, visual complete", QString("VISUAL"), "VISUAL", "", QString("READY"),
         "DONE"},
        {"visual station, visual open", QString("VISUAL"), "WATER", "", QString("HOLD"), "HOLD"},
        {"station names are exact", QString("spat"), "WATER", "", QString("READY"), "READY"},
        {"test action at a water station", QString("SPAT"), "WATER", "HOLD", QString("HOLD"),
         "HOLD"},
        {"test action, pending", QString("VISUAL"), "VISUAL", "CANCEL", QString("PENDING"), "DONE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Screen s;
        s.Lab_Id = "12345";
        s.Status = "READY";
        // A single Silt rating leaves both groups open, so no station's completion rule applies.
        if (QString(c.rate).isEmpty())
            s.Silt = "LIGHT";
        else
            s.SetValues(c.rate, true);
        s.Test_Action = c.action;
        s.wasViewed = true;
        db.always(save_reply(c.reply_status));
        EXPECT_TRUE(s.Save_Screen(1001, c.station));
        EXPECT_EQ(s.Status, c.status);
        // After every successful save the trimmed priority is taken, and the saved ratings become
        // the baselines.
        EXPECT_EQ(s.Priority, "RUSH");
        // The saved ratings are the new baseline.
        EXPECT_FALSE(s.isChanged());
        EXPECT_FALSE(s.Edited);
        EXPECT_FALSE(s.wasViewed);
    }
}

TEST_F(ScreenCalls, FailedSavesKeepTheChangesPending) {
    struct Case {
        const char* what;
        Reply reply;
    };
    // Each reply is unusable. The save returns false and leaves the ratings, baselines, flags,
    // status and priority as they were, with or without a test action.
    const Case cases[] = {
        {"no row", Reply::table({"LAB_STATUS", "SAMPLE_PRIORITY"})},
        {"no row set", Reply::no_row_set()},
        {"call failed", Reply::failed(50000, "Lab id 12345 was not found.")},
        {"null status", save_reply(Variant::null())},
        {"null priority", save_reply(QString("DONE"), Variant::null())},
        {"column missing", Reply::table({"LAB_STATUS"}, {{QString("DONE")}})},
    };
    for (const Case& c : cases) {
        for (const char* action : {"", "HOLD"}) {
            SCOPED_TRACE(std::string(c.what) + " / action '" + action + "'");
            Screen s;
            s.Lab_Id = "12345";
            s.Status = "READY";
            s.Priority = "NORMAL";
            s.Test_Action = action;
            rate_all_normal(s);
            s.wasViewed = true;
            db.always(c.reply);
            bool saved = true;
            // saved starts true so the check proves Save_Screen returned false.
            ASSERT_NO_THROW(saved = s.Save_Screen(1001, QString("SPAT")));
            EXPECT_FALSE(saved);
            EXPECT_TRUE(s.isChanged());
            EXPECT_EQ(s.dflt_Appearance, "");
            EXPECT_TRUE(s.Edited);
            EXPECT_TRUE(s.wasViewed);
            EXPECT_EQ(s.Status, "READY");
            EXPECT_EQ(s.Priority, "NORMAL");
        }
    }
    // None of these failures adds an alert.
    EXPECT_TRUE(alerts.isEmpty());

    // Only the unreachable database alerts, and the alert names the lab id.
    db.unreachable = true;
    rate_all_normal(rec);
    EXPECT_FALSE(rec.Save_Screen(1001, QString("SCREENING")));
    EXPECT_TRUE(rec.isChanged());
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].contains("12345"));
    EXPECT_TRUE(alerts[0].contains("cannot be reached"));
}

TEST_F(ScreenCalls, LoadTakesNonNullColumnsAsTheyStand) {
    rec.Odor = "AMMON";
    rec.H2O_Free = "NEG";
    rec.status_Visual = 7;
    const Variant null = Variant::null();
    // The second row of X values must be ignored, since only the first row is read.
    db.always(Reply::table(
        query_columns(),
        {{QString("HAZY "), QString("NONE"), null, QString(" LIGHT"), QString("0.1%"), null, null,
          QString("VLITE"), QString("NONE"), QString("HEAVY"), 1, null, QString("-1")},
         {QString("X"), QString("X"), QString("X"), QString("X"), QString("X"), QString("X"),
          QString("X"), QString("X"), QString("X"), QString("X"), 9, 9, 9}}));
    rec.Get_Current_Results();
    EXPECT_TRUE(rec.wasViewed);
    EXPECT_EQ(rec.Appearance, "HAZY ");  // not trimmed
    EXPECT_EQ(rec.Babbitt, "NONE");
    EXPECT_EQ(rec.Debris, "");
    // Non-null columns are taken exactly as they stand, blanks included.
    EXPECT_EQ(rec.Dirt, " LIGHT");
    EXPECT_EQ(rec.H2O_Emul, "0.1%");
    // A null column leaves the field's existing value, and the same holds for status_Visual below.
    EXPECT_EQ(rec.H2O_Free, "NEG");  // null: kept
    EXPECT_EQ(rec.Odor, "AMMON");
    EXPECT_EQ(rec.Precipitate, "VLITE");
    EXPECT_EQ(rec.Silt, "NONE");
    EXPECT_EQ(rec.White_Metal, "HEAVY");
    EXPECT_EQ(rec.status_Image, 1);
    EXPECT_EQ(rec.status_Visual, 7);
    // STATUS_SPAT arrives as the text "-1" and is converted to a number.
    EXPECT_EQ(rec.status_Spat, -1);
    // Loaded ratings are unsaved until the next save.
    EXPECT_TRUE(rec.isChanged());
    // A load fills the ratings but not their baselines.
    EXPECT_EQ(rec.dflt_Appearance, "");
}

TEST_F(ScreenCalls, LoadOutcomes) {
    // A lab id that is no number asks nothing.
    for (const char* id : {"", "ABC", "0x1F"}) {
        SCOPED_TRACE(id);
        Screen s;
        s.Lab_Id = id;
        s.Get_Current_Results();
        // wasViewed is set even though no query was sent.
        EXPECT_TRUE(s.wasViewed);
    }
    EXPECT_TRUE(db.statements.empty());

    // No row: nothing changes.
    db.always(Reply::table(query_columns()));
    rec.Appearance = "HAZY";
    rec.Get_Current_Results();
    EXPECT_EQ(rec.Appearance, "HAZY");
    // A reply with no row changes nothing, and the query was still sent.
    EXPECT_EQ(db.statements.size(), 1u);

    // A call that fails, or a status that is no 16-bit number, is raised to the caller.
    db.always(Reply::failed());
    EXPECT_THROW(rec.Get_Current_Results(), RuntimeError);
    // "N/A" is not a number and 40000 is above the signed 16-bit maximum. Either one raises an
    // error out of Get_Current_Results.
    for (const Variant& bad : {Variant(QString("N/A")), Variant(40000)}) {
        Screen s;
        s.Lab_Id = "12345";
        db.always(Reply::table(
            query_columns(), {{QString("MILKY"), QString("NONE"), QString("NONE"), QString("NONE"),
                               QString("NEG"), QString("NEG"), QString("NORML"), QString("NONE"),
                               QString("NONE"), QString("NONE"), bad, 0, 0}}));
        EXPECT_THROW(s.Get_Current_Results(), RuntimeError);
        EXPECT_EQ(s.Appearance, "MILKY");  // read before the failing status
    }
}

// ---- Against the embedded laboratory database ------------------------------------------------

class ScreenOnLabDb : public EmbeddedLabDbFixture {
  protected:
    // The station is set before the rack load.
    void SetUp() override {
        EmbeddedLabDbFixture::SetUp();
        the_Employee().Station = "SCREENING";
        the_Rack().Rack_Load("SCR-0301", "SCREEN");
    }
    Screen& record(int position) {
        // The cast yields null if the position's record is not a Screen, which EXPECT_NE reports.
        auto* rec = dynamic_cast<Screen*>(the_Rack().Pos(position).Rec.get());
        EXPECT_NE(rec, nullptr);
        return *rec;
    }
    // A second record for the same sample, as another station would make it.
    Screen fresh_copy(const Screen& of) {
        Screen s;
        s.Lab_Id = of.Lab_Id;
        s.Lab_Code = of.Lab_Code;
        s.Run_no = of.Run_no;
        return s;
    }
};

TEST_F(ScreenOnLabDb, RatingsSavedPartlyLoadBackAndACompleteSaveFinishesTheTest) {
    Screen& rec = record(1);
    ASSERT_EQ(rec.Status, "READY");
    rec.Get_Current_Results();
    // A fresh READY sample has no stored ratings, so the load leaves every rating equal to its
    // empty baseline.
    EXPECT_FALSE(rec.isChanged());  // nothing rated yet

    rec.SetValues("WATER", true);
    // Positions map to scale words: H2O_FREE 2 is "0.5%", APPEARANCE 2 is MILKY, white metal 1 is
    // VLITE.
    rec.Field_Value_Set("H2O_FREE", 2);
    rec.Field_Value_Set("APPEARANCE", 2);
    rec.Field_Value_Set("white metal", 1);
    ASSERT_TRUE(rec.Save_Screen(kTechnician, QString("SCREENING")));
    EXPECT_EQ(rec.Status, "READY");  // visual group still open
    EXPECT_EQ(rec.Priority, "NORMAL");
    EXPECT_FALSE(rec.isChanged());
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join("|").toStdString();

    // A second record for the same sample loads what the first one saved. The unrated Odor was
    // saved as null and reads back empty. The visual group is open and the water group complete.
    Screen other = fresh_copy(rec);
    other.Get_Current_Results();
    EXPECT_EQ(other.H2O_Emul, "NEG");
    EXPECT_EQ(other.H2O_Free, "0.5%");
    EXPECT_EQ(other.Appearance, "MILKY");
    EXPECT_EQ(other.White_Metal, "VLITE");
    EXPECT_EQ(other.Odor, "");
    EXPECT_EQ(other.status_Visual, -1);
    EXPECT_EQ(other.status_Spat, 0);
    EXPECT_EQ(other.status_Image, 0);
    EXPECT_EQ(other.Get_Rating_String("H2O FREE"), "0.5%");
    EXPECT_TRUE(other.isChanged());  // loaded, not yet saved from here

    // The second station finishes the visual group: the test is done.
    other.SetValues("VISUAL", true);
    other.Field_Value_Set("APPEARANCE", 2);
    ASSERT_TRUE(other.Save_Screen(kColleague, QString("VISUAL")));
    // At the VISUAL station, completing the visual group sets the status to DONE.
    EXPECT_EQ(other.Status, "DONE");

    // A finished test is no longer READY, so a load finds nothing to change.
    Screen again = fresh_copy(rec);
    again.Get_Current_Results();
    // This load changes nothing: no rating differs from its baseline.
    EXPECT_FALSE(again.isChanged());
    EXPECT_TRUE(again.wasViewed);
}

TEST_F(ScreenOnLabDb, WaterStationTestActionsAndRefusals) {
    Screen& rec = record(2);
    // "SPAT" is not "VISUAL", so this fills the water group. At the SPAT station a complete water
    // group gives DONE.
    rec.SetValues("SPAT", true);
    ASSERT_TRUE(rec.Save_Screen(kTechnician, QString("SPAT")));
    EXPECT_EQ(rec.Status, "DONE");  // the water station is done with the sample

    // A test action is recorded instead of the ratings; the database's status stands.
    Screen& held = record(4);
    held.Odor = "BURNT";
    held.Test_Action = "HOLD";
    // With a test action only labtrack_testaction is sent, so the Odor rating is never stored. The
    // status and priority come from the database's reply.
    ASSERT_TRUE(held.Save_Screen(kTechnician, QString("SPAT")));
    EXPECT_EQ(held.Status, "HOLD");
    EXPECT_EQ(held.Priority, "RUSH");
    Screen check = fresh_copy(held);
    check.Get_Current_Results();
    EXPECT_EQ(check.Odor, "");  // no ratings were saved, and the test is no longer READY

    // A rating the database does not know, and an action with a quote in it, are refused
    // with the database's reason; the record keeps its changes.
    Screen& bad = record(5);
    bad.Appearance = "PURPLE";
    // The procedure refuses an unknown rating. The alert carries the value, and the record keeps
    // its changes for another try.
    EXPECT_FALSE(bad.Save_Screen(kTechnician, QString("SCREENING")));
    EXPECT_TRUE(bad.isChanged());
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].contains("PURPLE"));
    bad.Test_Action = "O'HOLD";
    // The action is sent with its quote doubled and still refused. The alert shows it as typed,
    // and the status stays READY.
    EXPECT_FALSE(bad.Save_Screen(kTechnician, QString("SCREENING")));
    ASSERT_EQ(alerts.size(), 2);
    EXPECT_TRUE(alerts[1].contains("O'HOLD")) << alerts[1].toStdString();
    EXPECT_EQ(bad.Status, "READY");
}

}  // namespace
