// The instrument protocol as plain functions: framing, when a reply is complete, how it is
// recognised, and the cuts that take values out of it.
#include "instrument/protocol.h"

#include <gtest/gtest.h>

#include "print_qt.h"

using namespace instrument;

namespace {

const QString STX(QChar(0x02));
const QString EOT(QChar(0x04));
const QString ACK(QChar(0x06));
const QString CR("\r");
const QString LF("\n");

std::string show(const QString& s) {
    std::string out;
    for (QChar c : s) {
        if (c.unicode() < 32) {
            out += '<';
            out += std::to_string(c.unicode());
            out += '>';
        } else {
            out += c.toLatin1();
        }
    }
    return out;
}

TEST(Framing, CommandBetweenStxAndEotWithoutBlanks) {
    EXPECT_EQ(frame_command("MS"), STX + "MS" + EOT);
    EXPECT_EQ(frame_command("  SETRC "), STX + "SETRC" + EOT);
    EXPECT_EQ(frame_command("WRCD+00100+01000"), STX + "WRCD+00100+01000" + EOT);
    EXPECT_EQ(frame_command(""), STX + EOT);
}

TEST(Completion, MeasurementRepliesCountCharactersOtherRepliesEndInATerminator) {
    struct Case {
        QString buffer, received, command;
        bool complete;
    } cases[] = {
        // "MS": 16 characters, terminator or not; the whole buffer counts.
        {STX + "MSOK+01100+0210", "0", "MS", true},
        {STX + "MSOK+01100+021", "1", "MS", false},
        {STX + "MSOK+01100+02100" + EOT, EOT, "MS", true},
        {STX + "MS" + EOT, EOT, "MS", false},
        {QString(16, 'x'), "", "MS", true},
        // Only exactly "MS" uses the length rule.
        {QString(20, 'x'), "x", " MS", false},
        {STX + "MS" + EOT, EOT, "MS ", true},
        // Other commands: the last character received decides.
        {STX + "SETRC" + EOT, EOT, "SETRC", true},
        {"abc" + ACK, ACK, "QS", true},
        {"abc" + CR, CR, "RDCD", true},
        {"abc" + LF, LF, "RDCD", true},
        {"abc" + EOT + "d", "d", "RDCD", false},
        {"abc" + EOT, "", "RDCD", false},  // nothing new received: never complete
        {STX + "QSIDL", "L", "QS", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reply_complete(c.buffer, c.received, c.command), c.complete)
            << show(c.buffer) << " after " << show(c.received) << " for "
            << c.command.toStdString();
    }
}

TEST(StripFrame, DropsFirstAndLastCharacter) {
    struct Case {
        QString text, payload;
    } cases[] = {
        {STX + "SETRC" + EOT, "SETRC"},
        {STX + "MSOK+01100+02100" + EOT, "MSOK+01100+02100"},
        {"abc", "b"},
        {"ab", ""},
        {"a", ""},
        {"", ""},
        {"   ", ""},
        // The length comes from the trimmed text: trailing blanks shift the cut.
        {"xABCy  ", "ABC"},
        {"  xABCy", " xA"},
        {"a  ", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Strip_Frame(c.text), c.payload) << show(c.text);
    }
}

TEST(StripCurrentCommand, EverythingUpToTheLastEchoGoes) {
    struct Case {
        QString buffer, command, rest;
    } cases[] = {
        {STX + "MSOK+01100+02100" + EOT, "MS", "OK+01100+02100" + EOT},
        {STX + "MS" + EOT + STX + "MSOK+01100" + EOT, "MS", "OK+01100" + EOT},
        {"xxMSyyMSzz", "MS", "zz"},
        {"no echo here", "MS", "no echo here"},
        {"", "MS", ""},
        // Searched untrimmed, skipped by the trimmed length.
        {"aMS bMS c", "MS ", " c"},
        {"text", "", "text"},
        // A blank command echoes nothing: the text stays as it is (and the cut ends).
        {"a b c", " ", "a b c"},
        {"  ", "  ", "  "},
        {"xMS", " ", "xMS"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Strip_CurrentCommand(c.buffer, c.command), c.rest)
            << show(c.buffer) << " / " << c.command.toStdString();
    }
}

TEST(GetResultData, FirstAndSecondValueOfAScan) {
    const QString reply = "OK+00100+01000" + EOT;
    struct Case {
        int16_t which;
        QString reply, value;
    } cases[] = {
        {1, reply, "+00100"},
        {2, reply, "01000"},
        {2, "OK+00100-01000" + EOT, "-01000"},
        {1, "OK-00012+00990" + EOT, "-00012"},
        {1, "OK+0", "+0"},  // four characters: positions 3-4 only
        {1, "OK", ""},
        {2, "OK", ""},
        {1, "   ", ""},
        {1, "", ""},
        {2, "OK+00100+", ""},  // too short to hold a second value
        {2, "OK+00100+0", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Get_ResultData(c.which, c.reply), c.value) << c.which << " " << show(c.reply);
    }
}

TEST(Recognition, FirstMatchingTestDecides) {
    struct Case {
        QString payload, command;
        ReplyKind kind;
    } cases[] = {
        {"SETRC", "SETRC", ReplyKind::Setrc},
        {"MSOKSETRC", "MS", ReplyKind::Setrc},  // SETRC before MS
        {"WRCD+00100+00900", "WRCD+00100+00900", ReplyKind::Wrcd},
        {"WRCDRDCD", "RDCD", ReplyKind::Wrcd},  // WRCD before RDCD
        {"RDCD+00100+01000", "RDCD", ReplyKind::Rdcd},
        {"RDCDMS", "MS", ReplyKind::Rdcd},
        {"QS", "QS", ReplyKind::Ignored},  // bare echo
        {"QSIDLE", "QS", ReplyKind::Ignored},
        {"MS", "MS", ReplyKind::Ignored},  // the echo of MS is not a measurement
        {"MSOK+01100+02100", "MS", ReplyKind::Measurement},
        {"xxMSxx", "RDCD", ReplyKind::Measurement},
        {"setrc", "SETRC", ReplyKind::Unknown},  // case-sensitive
        {"garbage", "MS", ReplyKind::Unknown},
        {"", "MS", ReplyKind::Unknown},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(recognise_reply(c.payload, c.command), c.kind)
            << c.payload.toStdString() << " for " << c.command.toStdString();
    }
}

TEST(CalibrationRecord, TakenFromRdcdAndWrcdReplies) {
    EXPECT_EQ(calibration_record_from_rdcd(STX + "RDCD+00100+01000" + EOT), "+00100+01000");
    // An echo of the command first: the data after the second RDCD, final terminator dropped.
    EXPECT_EQ(calibration_record_from_rdcd(STX + "RDCD" + EOT + STX + "RDCD+00100+01000" + EOT),
              "+00100+01000");
    EXPECT_EQ(text_after_keyword(STX + "WRCD+00120+01032" + EOT, "WRCD"), "+00120+01032");
    EXPECT_EQ(text_after_keyword(STX + "WRCD" + EOT, "WRCD"), "");
    EXPECT_EQ(text_after_keyword("no keyword", "WRCD"), "");
}

TEST(MeasurementFrames, CountsRepliesNotEchoes) {
    struct Case {
        QString buffer;
        int frames;
    } cases[] = {
        {"", 0},
        {STX + "MSOK+01100+02100" + EOT, 1},
        {STX + "MSOK+01100+0210", 1},                            // taken at 16 characters
        {STX + "MS" + EOT + STX + "MSOK+01100+02100" + EOT, 1},  // the echo first
        {STX + "MSOK+00212+01100" + EOT + STX + "MSOK+00322+01100" + EOT, 2},  // a late one too
        {STX + "MSOK+002" + STX + "MSOK+00322+01100" + EOT, 2},                // a cut one first
        {"MSOK+01100+02100" + EOT, 0},                                         // no frame start
        {STX + "RDCD+00100+01000" + EOT, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(measurement_frames(c.buffer), c.frames) << show(c.buffer);
    }
}

TEST(WholeSeconds, CountsSecondBoundaries) {
    const QDateTime t0(QDate(2026, 3, 2), QTime(12, 0, 0, 900));
    EXPECT_EQ(whole_seconds_between(t0, t0.addMSecs(200)), 1);  // 12:00:00.900 -> 01.100
    EXPECT_EQ(whole_seconds_between(t0, t0.addMSecs(99)), 0);
    const QDateTime t1(QDate(2026, 3, 2), QTime(12, 0, 0, 0));
    EXPECT_EQ(whole_seconds_between(t1, t1.addMSecs(5999)), 5);
    EXPECT_EQ(whole_seconds_between(t1, t1.addSecs(6)), 6);
    EXPECT_EQ(whole_seconds_between(t1.addSecs(3), t1), -3);
}

}  // namespace
