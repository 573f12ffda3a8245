// SQL literals, month names, colours, the selection globals and the alert hook.
#include "data/shared.h"

#include <gtest/gtest.h>

#include "data/globals.h"
#include "data/messages.h"
#include "platform/errors.h"
#include "platform/seams.h"

using platform::Variant;

TEST(SqlQuote, LiteralsAndDefaults) {
    // The default is returned exactly as given whenever the value is null, empty or only blanks;
    // see the " x " case.
    const struct {
        const char* name;
        Variant value;
        const char* dflt;
        const char* expected;
    } cases[] = {
        {"number text with blanks", " 12 ", "null", "'12' "},
        {"three blanks", "   ", "null", "null"},
        {"empty text", "", "null", "null"},
        {"null", Variant::null(), "null", "null"},
        {"empty value", Variant(), "null", "null"},
        {"other default kept as is", Variant::null(), " x ", " x "},
        {"inner blanks kept", "  a  b ", "null", "'a  b' "},
        {"a number", 42, "null", "'42' "},
        {"single quote doubled", "O'Brien", "null", "'O''Brien' "},
        {"only quotes", "''", "null", "'''''' "},
        {"tab is not trimmed", "\tx", "null", "'\tx' "},
    };
    // Values are trimmed of spaces only (a tab is kept), single quotes are doubled, and the result
    // is wrapped in quotes followed by one space. For example, " 12 " becomes "'12' " and O'Brien
    // becomes "'O''Brien' ".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SQL_Quote(c.value, c.dflt), c.expected);
    }
}

// Only single quotes are doubled; nothing is trimmed or wrapped. The leading quote of "'; drop"
// therefore stays inside whatever literal the caller builds.
TEST(SqlText, DoublesSingleQuotesOnly) {
    EXPECT_EQ(sql_text("VELTRA"), "VELTRA");
    EXPECT_EQ(sql_text("it's"), "it''s");
    EXPECT_EQ(sql_text("'; drop table x --"), "''; drop table x --");
    EXPECT_EQ(sql_text(" a \"b\" "), " a \"b\" ");
    EXPECT_EQ(sql_text(""), "");
}

// Numbers and numeric text pass after trimming. Null, an empty value and "NULL" become null.
// Anything else throws, including empty text, quoted digits and dates.
TEST(SqlNumber, NumbersPassAndEverythingElseIsRefused) {
    const struct {
        Variant value;
        const char* expected;  // nullptr: refused
    } cases[] = {
        {12, "12"},
        {-3, "-3"},
        {2.5, "2.5"},
        {" 17 ", "17"},
        {"-0.25", "-0.25"},
        {Variant::null(), "null"},
        {Variant(), "null"},
        {"NULL", "null"},
        {"1; delete from x", nullptr},
        {"12abc", nullptr},
        {"", nullptr},
        {"'5'", nullptr},
        {QDateTime(QDate(2026, 1, 1), QTime(0, 0)), nullptr},
    };
    for (const auto& c : cases) {
        // Null values are labelled "null" here, because text_or_empty would give an empty label
        // that cannot be told apart from the "" case.
        SCOPED_TRACE(c.value.is_null() ? std::string("null")
                                       : c.value.text_or_empty().toStdString());
        if (c.expected) {
            EXPECT_EQ(sql_number(c.value), c.expected);
        } else {
            EXPECT_THROW(sql_number(c.value), platform::RuntimeError);
        }
    }
}

TEST(MonthName, EveryMonthAndTheNotADateCase) {
    const char* names[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                           "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    for (int m = 1; m <= 12; ++m) {
        // The 28th at 23:59:59 is a valid date in every month, and the last second checks that the
        // time of day does not shift the month.
        Variant v(QDateTime(QDate(2026, m, 28), QTime(23, 59, 59)));
        EXPECT_EQ(Month_Name(v), names[m - 1]);
    }
    Variant text_date("2026-07-04 10:00:00");
    EXPECT_EQ(Month_Name(text_date), "JUL");
    // Text that parses as a date gives its month, and the caller's value keeps its Text kind.
    EXPECT_EQ(text_date.kind(), Variant::Kind::Text);  // a date already: left alone

    // Freezes now at 9 March. Each value that is not a date gives MAR, and Month_Name overwrites
    // the caller's variant with now.
    platform::ManualClock clock(QDateTime(QDate(2026, 3, 9), QTime(14, 30, 0)));
    clock.install();
    for (Variant v : {Variant("not a date"), Variant::null(), Variant(), Variant(5)}) {
        EXPECT_EQ(Month_Name(v), "MAR");
        EXPECT_EQ(v.to_date_time(), clock.now());  // the caller's value became now
    }
}

TEST(Globals, ResetClearsTheSelectionOnly) {
    // Resetting before and after keeps the global values set here from leaking into other tests.
    reset_globals_for_tests();
    g().Curr_TestGroup = "PQ";
    g().Current_LabId = "123";
    g().Current_Sample = "S1";
    g().Run_Type = "R";
    g().Station_Status = "ACTIVE";
    g().Current_Position = 4;
    // Only the four selection fields are cleared; the station status and position survive.
    Reset_Globals();
    EXPECT_EQ(g().Curr_TestGroup, "");
    EXPECT_EQ(g().Current_LabId, "");
    EXPECT_EQ(g().Current_Sample, "");
    EXPECT_EQ(g().Run_Type, "");
    EXPECT_EQ(g().Station_Status, "ACTIVE");
    EXPECT_EQ(g().Current_Position, 4);
    reset_globals_for_tests();
}

TEST(Colors, TheStationScheme) {
    reset_globals_for_tests();
    Init_Colors();
    const QRgb palette[] = {0x4A5055, 0x00497F, 0x4A5055, 0x17314A, 0x57636E, 0x5B656E, 0x2C3D4D};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        // Masking with 0xFFFFFF drops the alpha byte, so only red, green and blue are compared.
        EXPECT_EQ(g().Palette[i].rgb() & 0xFFFFFF, palette[i]);
    }
    EXPECT_EQ(g().clr_Gold, QColor(233, 176, 25));
    EXPECT_EQ(g().clr_White, QColor(255, 255, 255));
    EXPECT_EQ(g().clr_Black, QColor(0, 0, 0));
    reset_globals_for_tests();
}

TEST(Alert, BlankMessagesShowNothing) {
    QStringList shown;
    set_alert_presenter([&](const QString& m) { shown << m; });
    // Null, empty and all-blank messages are skipped. Others are passed on untrimmed, and a number
    // is shown as its text.
    Show_Alert(Variant::null());
    Show_Alert(Variant());
    Show_Alert("");
    Show_Alert("    ");
    Show_Alert(" Saved. ");
    Show_Alert(42);
    set_alert_presenter({});
    EXPECT_EQ(shown, (QStringList{" Saved. ", "42"}));
}

TEST(Alert, WithoutAPresenterTheMessageGoesToStandardError) {
    // With an empty presenter, the message is written to standard error instead.
    set_alert_presenter({});
    testing::internal::CaptureStderr();
    Show_Alert("Rack released.");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Rack released."), std::string::npos);
}
