// Scaling a reading with the calibration record, the log lines and file names, the standard's
// limits and the calibration arithmetic.
#include "instrument/scaling.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "instrument/calibration.h"
#include "instrument/station_logs.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "print_qt.h"

using namespace instrument;

namespace {

// End-of-transmission character that closes every instrument reply. reply() appends it so
// scale_reply sees the same framing it gets from the workflow.
const QString EOT(QChar(0x04));

// A reply as the workflow hands it over: status, sample, embedded standard, EOT.
QString reply(const QString& sample, const QString& embedded) {
    // For example, reply("+01100", "02100") gives "OK+01100+02100" followed by EOT: a signed
    // five-digit sample, then an unsigned five-digit embedded standard after the "+".
    return "OK" + sample + "+" + embedded + EOT;
}

TEST(ScaleReply, WorkedExample) {
    // The record "+00100+01000" gives zero 100 and embedded scaled 1000. The factor is (2100 -
    // 100)/1000 = 2, and the result is (1100 - 100)/2 = 500.
    const Scaling s = scale_reply("+00100+01000", reply("+01100", "02100"));
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.result, "500");
    EXPECT_EQ(s.zero, 100);
    EXPECT_EQ(s.embedded_scaled, 1000);
    EXPECT_EQ(s.embedded_sample, 2100);
    EXPECT_EQ(s.sample, 1100);
    EXPECT_DOUBLE_EQ(s.factor, 2.0);
    // Each of the two trace lines ends in CR LF, and the factor is printed in general form, so 2.0
    // appears as "2".
    EXPECT_EQ(s.trace,
              "scalingFactor = (EmbdStd_Sample - Zero)/EmbdStd_Scaled ----> (2100 - 100)/1000 = 2"
              "\r\n"
              "sample_scaled = (Sample - Zero)/ScalingFactor ----> (1100 - 100)/2 = 500\r\n");
}

// A failed case must give an empty result and an empty trace. Examples: (94 - 100)/2 = -3 is
// clamped to 0; a factor of (10 - 0)/1000 = 0.01 turns 1234 into 123400; 1100 - (-32000) = 33100
// exceeds 16 bits and fails.
TEST(ScaleReply, ResultsAndFailures) {
    struct Case {
        QString record, reply, result;
        bool ok;
        const char* why;
    } cases[] = {
        {"", reply("+01100", "02100"), "", false, "no calibration record"},
        {"+00100+01000", reply("+01100", "00100"), "", false, "embedded equals zero: factor 0"},
        {"+00100+00000", reply("+01100", "02100"), "", false, "scaled standard 0"},
        {"+00100+01000", reply("+00094", "02100"), "0", true, "-3 becomes 0"},
        {"+00100+01000", reply("+00101", "02100"), "0", true, "0.5 rounds to even 0"},
        {"+00100+01000", reply("+00103", "02100"), "2", true, "1.5 rounds to even 2"},
        {"+00100+01000", reply("+00105", "02100"), "2", true, "2.5 rounds to even 2"},
        {"+00100+01000", reply("-00100", "02100"), "0", true, "negative sample"},
        {"-00012+01000", reply("+02988", "02988"), "1000", true, "negative zero in the record"},
        {"+00100-01000", reply("+01100", "02100"), "0", true, "negative scaled standard"},
        {"+00000+01000", reply("+01234", "00010"), "123400", true, "six digits kept whole"},
        {"+00000+30000", reply("+32767", "00001"), "983010000", true, "nine digits kept whole"},
        {"+00100+01000", reply("+40000", "02100"), "", false, "field above 32767"},
        {"+00100+01000", reply("+0A100", "02100"), "", false, "field not a number"},
        {"+00100+01000", reply("+01100", "0210x"), "", false, "embedded not a number"},
        {"-32000+01000", reply("+01100", "01000"), "", false, "16-bit difference overflows"},
        {"+00100+01000", "OK+01100" + EOT, "", false, "reply too short"},
        {"+00100+0", reply("+01100", "02100"), "", false, "record too short"},
    };
    // Each case checks the result text, the ok flag and the trace together, and the why text names
    // the case that failed.
    for (const Case& c : cases) {
        const Scaling s = scale_reply(c.record, c.reply);
        EXPECT_EQ(s.result, c.result) << c.why;
        EXPECT_EQ(s.ok, c.ok) << c.why;
        // The trace is filled exactly when the scaling succeeds.
        EXPECT_EQ(s.trace.isEmpty(), !c.ok) << c.why;
    }
}

TEST(ScaleReply, TraceShowsSixCharactersOfTheFactorThenAllOfIt) {
    // factor = (1900 - 100) / 1234 = 1.45867098865478...
    const Scaling s = scale_reply("+00100+01234", reply("+01000", "01900"));
    ASSERT_TRUE(s.ok);
    // The first line cuts the factor text to six characters ("1.4586"). The second line divides by
    // the full value: 900/1.45867... = 617.
    EXPECT_TRUE(s.trace.contains(")/1234 = 1.4586\r\n")) << s.trace.toStdString();
    EXPECT_TRUE(s.trace.contains(")/1.45867098865478 = 617\r\n")) << s.trace.toStdString();
    EXPECT_EQ(s.result, "617");
}

// general_number_text drops trailing zeros and prints -0 as "0". rounded_text rounds halves to
// even (2.5 to 2, 3.5 to 4, -2.5 to -2) and never prints "-0".
TEST(NumberTexts, GeneralAndRounded) {
    EXPECT_EQ(general_number_text(2), "2");
    EXPECT_EQ(general_number_text(0.5), "0.5");
    EXPECT_EQ(general_number_text(-0.0), "0");
    EXPECT_EQ(rounded_text(-0.4), "0");
    EXPECT_EQ(rounded_text(2.5), "2");
    EXPECT_EQ(rounded_text(3.5), "4");
    EXPECT_EQ(rounded_text(-2.5), "-2");
}

TEST(ResultsLog, MonthlyFileNames) {
    // Only the date counts: the year, the month number without padding, then the upper-case
    // three-letter month name. The time of day, even 23:59 or 00:00, doesn't change the name.
    EXPECT_EQ(results_file_name(QDateTime(QDate(2007, 11, 5), QTime(9, 0))), "2007_11_NOV.csv");
    EXPECT_EQ(results_file_name(QDateTime(QDate(2026, 1, 31), QTime(23, 59))), "2026_1_JAN.csv");
    EXPECT_EQ(results_file_name(QDateTime(QDate(2026, 9, 1), QTime(0, 0))), "2026_9_SEP.csv");
}

TEST(ResultsLog, RowInHeaderOrder) {
    // The raw buffer, STX and EOT included, becomes the last column unchanged.
    const QString raw = QChar(0x02) + QString("MSOK+01100+02100") + EOT;
    const Scaling s = scale_reply("+00100+01000", reply("+01100", "02100"));
    const QString row = results_row(QDateTime(QDate(2026, 3, 2), QTime(14, 5, 9)), "Maria Lopez",
                                    "07310001", s, raw);
    // The column order is time, user, work order, result, zero, embedded sample, embedded scaled,
    // factor, sample, raw buffer.
    EXPECT_EQ(row, "2026-03-02 14:05:09,Maria Lopez,07310001,500,100,2100,1000,2,1100," + raw);
    // Equal comma counts keep every row lined up with the header's columns.
    EXPECT_EQ(QString(kResultsHeader).count(','), row.count(','));
}

TEST(ResultsLog, FieldsThatWouldBreakTheLineAreQuoted) {
    struct Case {
        QString text, field;
    } cases[] = {
        {"Maria Lopez", "Maria Lopez"},
        {"", ""},
        {"Lopez, Maria", "\"Lopez, Maria\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"a\r\nb", "\"a\r\nb\""},
        {"line\n", "\"line\n\""},
        {QChar(0x02) + QString("MSOK+01100+02100") + EOT,
         QChar(0x02) + QString("MSOK+01100+02100") + EOT},  // control characters stay plain
    };
    // A field is quoted only when it holds a comma, a quote, CR or LF, and inner quotes are
    // doubled. Empty text and other control characters stay unquoted.
    for (const Case& c : cases) EXPECT_EQ(csv_field(c.text), c.field) << c.text.toStdString();

    // A name with a comma and a buffer with a line break keep the row at ten columns.
    const Scaling s = scale_reply("+00100+01000", reply("+01100", "02100"));
    const QString raw = QString("junk\r\n") + QChar(0x02) + QString("MSOK+01100+02100") + EOT;
    const QString row = results_row(QDateTime(QDate(2026, 3, 2), QTime(14, 5, 9)), "Lopez, Maria",
                                    "0731,0001", s, raw);
    EXPECT_EQ(row,
              "2026-03-02 14:05:09,\"Lopez, Maria\",\"0731,0001\",500,100,2100,1000,2,1100,\"" +
                  raw + "\"");
    // standard_row applies the same quoting to the user and the buffer.
    EXPECT_EQ(standard_row(QDateTime(QDate(2026, 3, 2), QTime(8, 0)), "Tom \"TB\" Becker", "750",
                           730, 770, true, "a,b"),
              "2026-03-02 08:00:00,\"Tom \"\"TB\"\" Becker\",750,730,770,PASSED,\"a,b\"");
}

TEST(ResultsLog, SixDigitResultReachesTheRowWhole) {
    const Scaling s = scale_reply("+00000+01000", reply("+01234", "00010"));
    ASSERT_TRUE(s.ok);
    const QString row =
        results_row(QDateTime(QDate(2026, 3, 2), QTime(14, 5, 9)), "u", "1", s, "raw");
    // A factor of 0.01 is written as "0.01", and the six-digit result goes into the row whole.
    EXPECT_EQ(row, "2026-03-02 14:05:09,u,1,123400,0,10,1000,0.01,1234,raw");
    EXPECT_TRUE(s.trace.endsWith(")/0.01 = 123400\r\n")) << s.trace.toStdString();
}

TEST(StandardLog, RowAndInclusiveLimits) {
    // The reading text is trimmed (" 750 " becomes "750") and the flag becomes PASSED or FAILED.
    // An invalid date-time still gives a row.
    EXPECT_EQ(standard_row(QDateTime(QDate(2026, 3, 2), QTime(8, 0)), "Tom Becker", " 750 ", 730,
                           770, true, "raw"),
              "2026-03-02 08:00:00,Tom Becker,750,730,770,PASSED,raw");
    EXPECT_TRUE(standard_row(QDateTime(), "u", "1", 2, 3, false, "").contains(",FAILED,"));
    struct Case {
        int16_t reading;
        bool passes;
    } cases[] = {{729, false}, {730, true}, {750, true}, {770, true}, {771, false}, {-5, false}};
    // Both limits are inclusive, so 730 and 770 pass while 729 and 771 fail.
    for (const Case& c : cases)
        EXPECT_EQ(standard_passes(c.reading, 730, 770), c.passes) << c.reading;
}

TEST(LogFiles, HeaderOnlyWhenTheFileIsNew) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("standard.csv");
    // The header is written only when the file is first created. The second append adds just its
    // row.
    append_log_line(path, kStandardHeader, "row 1");
    append_log_line(path, kStandardHeader, "row 2");
    EXPECT_EQ(platform::read_lines(path), QStringList({kStandardHeader, "row 1", "row 2"}));
    // A folder that doesn't exist makes the append throw instead of creating the folder.
    EXPECT_THROW(append_log_line(dir.filePath("missing/x.csv"), "h", "r"), platform::RuntimeError);
}

TEST(Calibration, WorkedExample) {
    // calibration_average divides a total of four readings by 4: 400/4 = 100. The net averages
    // subtract the zero: 3400/4 - 100 = 750 and 4000/4 - 100 = 900.
    const double zero = calibration_average(100 + 100 + 101 + 99);
    EXPECT_EQ(zero, 100);
    const double std750 = calibration_net_average(3400, zero);
    const double emb = calibration_net_average(4000, zero);
    EXPECT_EQ(std750, 750);
    EXPECT_EQ(emb, 900);
    // The embedded value is scaled as emb * 750 / std750, so 900 * 750 / 750 = 900. The command is
    // "WRCD", then the zero, then that value, each as signed five digits.
    const CalibrationUpload u = calibration_upload(zero, std750, emb);
    EXPECT_EQ(u.command, "WRCD+00100+00900");
    EXPECT_EQ(u.embedded_scaled_digits, "00900");

    CalibrationTotals t;
    t.zero_total = 400;
    t.zero = zero;
    t.std750_total = 3400;
    t.std750 = std750;
    t.emb_std_total = 4000;
    t.emb_std = emb;
    EXPECT_EQ(calibration_row(QDateTime(QDate(2026, 3, 2), QTime(7, 30)), "Anna Schmidt", t, u),
              "2026-03-02 07:30:00,Anna Schmidt,400,100,3400,750,4000,900,00900,WRCD+00100+00900");
    EXPECT_TRUE(calibration_row(QDateTime(QDate(2026, 3, 2), QTime(7, 30)), "Schmidt, Anna", t, u)
                    .startsWith("2026-03-02 07:30:00,\"Schmidt, Anna\",400,"));
    // Nine commas give the calibration log ten columns.
    EXPECT_EQ(QString(kCalibrationHeader).count(','), 9);
}

TEST(Calibration, RoundingSignsAndFiveDigits) {
    // Halves round to even: 402/4 = 100.5 becomes 100, and 406/4 = 101.5 becomes 102.
    EXPECT_EQ(calibration_average(402), 100);            // 100.5 -> 100
    EXPECT_EQ(calibration_average(406), 102);            // 101.5 -> 102
    EXPECT_EQ(calibration_net_average(3402, 100), 750);  // 750.5 -> 750
    EXPECT_EQ(signed_five_digits(-12), "-00012");
    EXPECT_EQ(signed_five_digits(0), "+00000");
    // Only the last five digits are kept, so 123456 becomes "+23456".
    EXPECT_EQ(signed_five_digits(123456), "+23456");
    // 750 / 750 * 1032 = 1032; zero 120.
    EXPECT_EQ(calibration_upload(120, 750, 1032).command, "WRCD+00120+01032");
    EXPECT_EQ(calibration_upload(-12, 750, 900).command, "WRCD-00012+00900");
    // A scaled value of six digits keeps its last five.
    const CalibrationUpload big = calibration_upload(0, 5, 1000);  // 150000
    EXPECT_EQ(big.command, "WRCD+00000+50000");
    EXPECT_EQ(big.embedded_scaled_digits, "50000");
    // A negative standard gives a negative scaled value: 900 * 750 / -750 = -900.
    EXPECT_EQ(calibration_upload(0, -750, 900).command, "WRCD+00000-00900");
    // A standard of zero can't be divided by, so the call throws.
    EXPECT_THROW(calibration_upload(100, 0, 900), platform::RuntimeError);
}

}  // namespace
