// Conversions and text helpers of the station's variant value.
#include "platform/variant.h"

#include <gtest/gtest.h>

#include <QtGlobal>
#include <functional>
#include <optional>

#include "platform/errors.h"

using platform::RuntimeError;
using platform::Variant;
namespace err = platform::err;

namespace {

// The error number a statement raises, or nullopt when it does not raise.
std::optional<int> error_of(const std::function<void()>& f) {
    // Only RuntimeError is caught; any other exception passes on to the test.
    try {
        f();
    } catch (const RuntimeError& e) {
        return e.number();
    }
    return std::nullopt;
}

// One table row: name labels the case through SCOPED_TRACE, and input is built from a double, an
// int, a bool or text through Variant's constructors.
struct Int16Case {
    const char* name;
    Variant input;
    std::optional<int16_t> expected;  // nullopt: raises `error`
    // Read only when expected is empty; the rows that succeed leave it at 0.
    int error = 0;
};

}  // namespace

TEST(Variant, ToInt16RoundsHalvesToEvenAndChecksRange) {
    // Halves round to the even neighbour, so -32768.5 stays in range at -32768 while 32767.5
    // becomes 32768 and overflows; text may have spaces around it but not tabs or a decimal comma,
    // null raises InvalidUseOfNull, an empty Variant reads as 0 and true as -1.
    const Int16Case cases[] = {
        {"2.5 goes down to even", 2.5, 2},
        {"3.5 goes up to even", 3.5, 4},
        {"-2.5 goes to -2", -2.5, -2},
        {"0.5 goes to 0", 0.5, 0},
        {"1.5 as text", "1.5", 2},
        {"2.4999 stays below", 2.4999, 2},
        {"text with blanks around", "  12 ", 12},
        {"signed text", "-7", -7},
        {"exponent text", "1e3", 1000},
        {"largest", 32767, 32767},
        {"smallest", -32768, -32768},
        {"-32768.5 rounds to even inside", -32768.5, -32768},
        {"32767.5 rounds out of range", 32767.5, std::nullopt, err::Overflow},
        {"one past the top", 32768, std::nullopt, err::Overflow},
        {"one below the bottom", -32769, std::nullopt, err::Overflow},
        {"large 64-bit integer", static_cast<long long>(70000), std::nullopt, err::Overflow},
        {"not a number", "abc", std::nullopt, err::TypeMismatch},
        {"number with trailing letters", "12abc", std::nullopt, err::TypeMismatch},
        {"empty text", "", std::nullopt, err::TypeMismatch},
        {"blank text", "   ", std::nullopt, err::TypeMismatch},
        {"tab is not a blank", "\t12", std::nullopt, err::TypeMismatch},
        {"decimal comma", "1,5", std::nullopt, err::TypeMismatch},
        {"null", Variant::null(), std::nullopt, err::InvalidUseOfNull},
        {"empty value reads as 0", Variant(), 0},
        {"true is -1", true, -1},
        {"text True", "True", -1},
    };
    for (const Int16Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.expected) {
            EXPECT_EQ(c.input.to_int16(), *c.expected);
        } else {
            // The lambda takes c by reference, which is fine because it runs before this loop turn
            // ends.
            EXPECT_EQ(error_of([&] { c.input.to_int16(); }), c.error);
        }
    }
}

TEST(Variant, ToInt32UsesTheSameRulesOnItsOwnRange) {
    // 70000.5 sits halfway and goes to the even 70000; the text form of the smallest 32-bit value
    // is accepted exactly.
    EXPECT_EQ(Variant(70000.5).to_int32(), 70000);
    EXPECT_EQ(Variant("-2147483648").to_int32(), std::numeric_limits<int32_t>::min());
    // 2147483647.5 rounds to the even 2147483648, one past the largest 32-bit value, so it
    // overflows; 2 to the 40th is far outside the range.
    EXPECT_EQ(error_of([] { Variant(2147483647.5).to_int32(); }), err::Overflow);
    EXPECT_EQ(error_of([] { Variant(static_cast<long long>(1) << 40).to_int32(); }), err::Overflow);
}

TEST(Variant, NumericTest) {
    const struct {
        Variant v;
        bool numeric;
    } cases[] = {
        {"12", true},      {" 12 ", true},
        {"-1.25", true},   {"+3", true},
        {"1e5", true},     {"", false},
        {"   ", false},    {"abc", false},
        {"1,5", false},    {"\t1", false},
        {"1 2", false},    {"inf", false},
        {"nan", false},    {Variant::null(), false},
        {Variant(), true}, {7, true},
        {2.5, true},       {QDateTime::currentDateTime(), false},
    };
    // is_numeric follows the same text rules as the conversions: spaces around a number are
    // allowed, but tabs, commas, inner spaces, inf and nan are not. An empty Variant counts as
    // numeric, in line with it reading as 0, while null and date values do not.
    for (const auto& c : cases) {
        // text_or_empty is used for the label because to_text would raise on the null case.
        SCOPED_TRACE(c.v.text_or_empty().toStdString());
        EXPECT_EQ(c.v.is_numeric(), c.numeric);
    }
}

TEST(Variant, NullIsDistinctFromEmptyText) {
    const Variant null = Variant::null();
    // A QString, even an empty one, makes a Text value, which is not null and does not compare
    // equal to null.
    const Variant empty_text = QString();
    EXPECT_TRUE(null.is_null());
    EXPECT_FALSE(empty_text.is_null());
    EXPECT_FALSE(null == empty_text);
    EXPECT_EQ(empty_text.to_text(), "");
    // to_text raises on null, while text_or_empty turns null into empty text.
    EXPECT_EQ(error_of([&] { null.to_text(); }), err::InvalidUseOfNull);
    EXPECT_EQ(null.text_or_empty(), "");
    EXPECT_TRUE(Variant() == Variant());
    EXPECT_TRUE(null == Variant::null());
}

TEST(Variant, TextOfEachKind) {
    EXPECT_EQ(Variant(42).to_text(), "42");
    // Doubles are printed in their shortest form, so 0.1 reads "0.1", not a long expansion.
    EXPECT_EQ(Variant(0.1).to_text(), "0.1");
    EXPECT_EQ(Variant(-1.5).to_text(), "-1.5");
    // A date-time prints as year-month-day, a space, then hours:minutes:seconds, each padded with
    // zeros.
    EXPECT_EQ(Variant(QDateTime(QDate(2026, 12, 13), QTime(8, 5, 9))).to_text(),
              "2026-12-13 08:05:09");
    // A value holding a shared pointer has no text form and raises TypeMismatch.
    EXPECT_EQ(error_of([] { Variant(std::make_shared<int>(1)).to_text(); }), err::TypeMismatch);
}

TEST(Variant, SixtyFourBitSpellingsAreIntegers) {
    const qint64 a = 5;
    const int64_t b = -6;
    // qint64 and int64_t both give the Integer kind, and the value still converts to 16 bits.
    EXPECT_EQ(Variant(a).kind(), Variant::Kind::Integer);
    EXPECT_EQ(Variant(b).kind(), Variant::Kind::Integer);
    EXPECT_EQ(Variant(b).to_int16(), -6);
}

TEST(Variant, EqualityComparesNumbersAcrossKindsButNotTextWithNumbers) {
    // Numbers compare by value across the integer and double kinds, but text never equals a
    // number, and text compares with case.
    EXPECT_TRUE(Variant(1) == Variant(1.0));
    EXPECT_FALSE(Variant(1) == Variant("1"));
    EXPECT_FALSE(Variant("a") == Variant("A"));  // case-sensitive
    EXPECT_TRUE(Variant("a") == Variant("a"));
}

TEST(Variant, BlankTrimmingRemovesSpacesOnly) {
    // Only the space character is removed: tabs, CR and LF stay, so " \t " leaves "\t" and four
    // spaces leave empty text.
    EXPECT_EQ(platform::trim_blanks("  a b  "), "a b");
    EXPECT_EQ(platform::ltrim_blanks("  a  "), "a  ");
    EXPECT_EQ(platform::rtrim_blanks("  a  "), "  a");
    EXPECT_EQ(platform::trim_blanks("\ta\r\n"), "\ta\r\n");
    EXPECT_EQ(platform::trim_blanks(" \t "), "\t");
    EXPECT_EQ(platform::trim_blanks("    "), "");
}

TEST(Variant, TextPositionAndSubstringAreOneBased) {
    // Positions count from 1 and 0 means not found; starting at 3 skips the B at 2 and finds the
    // one at 5, a start past the end gives 0, and an empty search text gives back the start.
    EXPECT_EQ(platform::text_pos("ABCABC", "B"), 2);
    EXPECT_EQ(platform::text_pos("ABCABC", "B", 3), 5);
    EXPECT_EQ(platform::text_pos("ABCABC", "b"), 0);  // case-sensitive
    EXPECT_EQ(platform::text_pos("ABC", "X"), 0);
    EXPECT_EQ(platform::text_pos("ABC", "C", 4), 0);
    EXPECT_EQ(platform::text_pos("ABC", "", 2), 2);
    // text_mid takes a 1-based start and a length: ("ABCDEF", 2, 3) gives "BCD", no length means
    // to the end, a start past the end gives empty text, and a length that runs too far is cut at
    // the end.
    EXPECT_EQ(platform::text_mid("ABCDEF", 2, 3), "BCD");
    EXPECT_EQ(platform::text_mid("ABCDEF", 4), "DEF");
    EXPECT_EQ(platform::text_mid("ABC", 5, 2), "");
    EXPECT_EQ(platform::text_mid("ABC", 2, 10), "BC");
}

TEST(Variant, GeneralDateTextAndDates) {
    const QDateTime t(QDate(2026, 12, 13), QTime(8, 5, 9));
    EXPECT_EQ(platform::general_date_text(t), "2026-12-13 08:05:09");
    EXPECT_EQ(platform::general_date_text(QDateTime(QDate(2026, 1, 2), QTime(0, 0, 0))),
              "2026-01-02 00:00:00");

    const struct {
        const char* text;
        bool is_date;
        // Text counts as a date when it has the year-month-day order, with a space or T before the
        // time, optional milliseconds, optional spaces around it, or no time at all, which gives
        // midnight; month 13 and day-first text are refused.
        QDateTime value;
    } cases[] = {
        {"2026-12-13 08:05:09", true, t},
        {" 2026-12-13 08:05:09 ", true, t},
        {"2026-12-13T08:05:09", true, t},
        {"2026-12-13 08:05:09.250", true, t.addMSecs(250)},
        {"2026-12-13", true, QDateTime(QDate(2026, 12, 13), QTime(0, 0))},
        {"2026-13-01", false, {}},
        {"13/12/2026", false, {}},
        {"hello", false, {}},
        {"", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Variant v(c.text);
        EXPECT_EQ(v.is_date(), c.is_date);
        if (c.is_date) {
            EXPECT_EQ(v.to_date_time(), c.value);
        } else {
            EXPECT_EQ(error_of([&] { v.to_date_time(); }), err::TypeMismatch);
        }
    }
    // A valid QDateTime is a date, but an invalid one is not, and neither is an integer shaped
    // like a date.
    EXPECT_TRUE(Variant(t).is_date());
    EXPECT_FALSE(Variant(QDateTime()).is_date());
    EXPECT_FALSE(Variant(20261213).is_date());
}

TEST(Variant, RoundHalfEven) {
    // Halves go to the nearest even whole number on both sides of zero: -0.5 gives 0 and -1.5
    // gives -2.
    EXPECT_EQ(platform::round_half_even(0.5), 0);
    EXPECT_EQ(platform::round_half_even(1.5), 2);
    EXPECT_EQ(platform::round_half_even(2.5), 2);
    EXPECT_EQ(platform::round_half_even(-0.5), 0);
    EXPECT_EQ(platform::round_half_even(-1.5), -2);
    EXPECT_EQ(platform::round_half_even(2.6), 3);
}

TEST(RuntimeErrorType, CarriesNumberAndDescription) {
    const RuntimeError e(err::SubscriptOutOfRange, "Subscript out of range");
    // Pins SubscriptOutOfRange to the number 9.
    EXPECT_EQ(e.number(), 9);
    EXPECT_EQ(e.description(), "Subscript out of range");
    int ran = 0;
    // ignore_error runs the function, swallows a RuntimeError and returns false, or returns true
    // when nothing is thrown; ran reaching 2 shows both functions ran.
    EXPECT_FALSE(platform::ignore_error([&] {
        ++ran;
        throw RuntimeError(err::Overflow, "Overflow");
    }));
    EXPECT_TRUE(platform::ignore_error([&] { ++ran; }));
    EXPECT_EQ(ran, 2);
}
