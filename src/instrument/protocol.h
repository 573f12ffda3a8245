#pragma once
// The instrument's serial protocol, as plain functions the station window calls.
//
// Every command goes out as one frame: STX (0x02), the command text without surrounding blanks,
// EOT (0x04); no checksum, no retry. Replies arrive a character or a few at a time and pile up in
// the receive buffer until they are complete:
//
//   after "MS"          complete once the buffer holds 16 characters or more (a measurement reply
//                       is STX "MS" ss +ddddd +ddddd EOT, 18 in all, and is taken at its 16th)
//   after anything else complete when the characters just received end in CR, LF, ACK or EOT
//
// A complete buffer is recognised by what its payload (the buffer without its first and last
// character) contains, in this order: "SETRC", "WRCD", "RDCD", the bare echo of the command or
// "QSIDLE", then "MS". Text positions below are 1-based, as the reply layouts are written.

#include <QDateTime>
#include <QString>
#include <cstdint>

namespace instrument {

inline constexpr char16_t kSTX = 0x02;
inline constexpr char16_t kEOT = 0x04;
inline constexpr char16_t kACK = 0x06;
inline constexpr char16_t kLF = 0x0A;
inline constexpr char16_t kCR = 0x0D;

// Length at which a reply to "MS" counts as complete.
inline constexpr int kMeasureReplyLength = 16;

// STX + command without surrounding blanks + EOT.
QString frame_command(const QString& command);

// The completion rule, applied after `received` was appended to `buffer` (buffer already holds
// it). `current_command` is the last command sent, unframed and untrimmed.
bool reply_complete(const QString& buffer, const QString& received, const QString& current_command);

// The text ends in CR, LF, ACK or EOT.
bool ends_in_terminator(const QString& text);

// Payload of a framed reply: the text without its first and last character. Empty for a text
// that is blank or has 2 characters or fewer. The length taken is that of the text without
// surrounding blanks, so trailing blanks shift the cut.
QString Strip_Frame(const QString& text);

// The text after the last echo of the command: while the command occurs, everything up to the end
// of its first occurrence is dropped (searched untrimmed, skipped by the trimmed length). An
// empty or blank command leaves the text as it is.
QString Strip_CurrentCommand(const QString& sBffr, const QString& current_command);

// One value of a measurement reply (after Strip_CurrentCommand): 1 gives positions 3-8 (sign and
// five digits); 2 gives positions 10 up to the second-last character, with "-" in front when
// position 9 holds "-". Empty for a blank reply or one of 2 characters or fewer; empty for value
// 2 when the reply is too short to hold it.
QString Get_ResultData(int16_t iValPosition, const QString& sResponse);

// What a complete reply is, decided on its payload.
enum class ReplyKind {
    Setrc,        // the instrument has rebooted and is online
    Wrcd,         // a calibration record was stored
    Rdcd,         // the calibration record was read
    Ignored,      // a bare echo of the command, or the idle status
    Measurement,  // a measurement reply, left in the buffer for the workflow
    Unknown,      // none of these: the buffer keeps collecting
};
ReplyKind recognise_reply(const QString& payload, const QString& current_command);

// How many measurement replies the buffer holds: frames that start with STX "MS" followed by
// anything but EOT (a bare echo of the command, STX "MS" EOT, is no reply). A reading whose buffer
// holds more than one cannot tell which of them is its own.
int measurement_frames(const QString& buffer);

// The characters of `buffer` after the first occurrence of `keyword`, without the buffer's last
// character (the frame's EOT). Empty when the keyword does not occur.
QString text_after_keyword(const QString& buffer, const QString& keyword);

// The record carried by an "RDCD" reply: the text after the first "RDCD" without the final
// character, and once more after "RDCD" when the instrument echoed the command first.
QString calibration_record_from_rdcd(const QString& buffer);

// Whole seconds between two moments, counted as the second boundaries passed (12:00:00.900 to
// 12:00:01.100 is one second).
qint64 whole_seconds_between(const QDateTime& from, const QDateTime& to);

}  // namespace instrument
