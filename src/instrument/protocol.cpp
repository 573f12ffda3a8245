/*
 * Frames outgoing commands, decides when the receive buffer holds a complete reply, sorts that
 * reply by keyword, and cuts its values out by 1-based position. The station window sends through
 * frame_command, checks each arrival with reply_complete, then takes the payload from Strip_Frame
 * to recognise_reply. For a measurement it runs Strip_CurrentCommand and then Get_ResultData on
 * the buffer.
 */
#include "instrument/protocol.h"

#include "platform/variant.h"

using platform::text_mid;
using platform::text_pos;
using platform::trim_blanks;

namespace instrument {

QString frame_command(const QString& command) {
    return QString(QChar(kSTX)) + trim_blanks(command) + QChar(kEOT);
}

bool ends_in_terminator(const QString& text) {
    if (text.isEmpty()) return false;
    const char16_t last = text.back().unicode();
    return last == kCR || last == kLF || last == kACK || last == kEOT;
}

bool reply_complete(const QString& buffer, const QString& received,
                    const QString& current_command) {
    // The length check uses the whole buffer, but the terminator check below sees only the
    // characters just received.
    if (current_command == QStringLiteral("MS")) return buffer.size() >= kMeasureReplyLength;
    return ends_in_terminator(received);
}

QString Strip_Frame(const QString& text) {
    const QString trimmed = trim_blanks(text);
    if (trimmed.isEmpty() || text.size() <= 2 || trimmed.size() < 2) return QString();
    return text_mid(text, 2, trimmed.size() - 2);
}

QString Strip_CurrentCommand(const QString& sBffr, const QString& current_command) {
    // A blank command has no echo to skip; cutting at each "occurrence" of it would never shorten
    // the text.
    const int skip = trim_blanks(current_command).size();
    if (skip == 0) return sBffr;
    QString s = sBffr;
    // text_pos is 1-based, so 0 means not found. For "\x02MS+01234..." with "MS", at is 2 and the
    // cut starts at 4, leaving "+01234...".
    for (int at = text_pos(s, current_command); at > 0; at = text_pos(s, current_command)) {
        s = text_mid(s, at + skip);
    }
    return s;
}

QString Get_ResultData(int16_t iValPosition, const QString& sResponse) {
    const QString trimmed = trim_blanks(sResponse);
    if (trimmed.isEmpty() || sResponse.size() <= 2) return QString();
    // Any value other than 2 is read as value 1.
    if (iValPosition != 2) return text_mid(sResponse, 3, 6);
    // With a trimmed length of 15, this takes 5 characters, positions 10 to 14.
    const int length = trimmed.size() - 10;
    if (length < 0) return QString();
    const QString sign = text_mid(sResponse, 9, 1) == QStringLiteral("-") ? "-" : "";
    return sign + text_mid(sResponse, 10, length);
}

ReplyKind recognise_reply(const QString& payload, const QString& current_command) {
    if (payload.contains(QStringLiteral("SETRC"))) return ReplyKind::Setrc;
    if (payload.contains(QStringLiteral("WRCD"))) return ReplyKind::Wrcd;
    if (payload.contains(QStringLiteral("RDCD"))) return ReplyKind::Rdcd;
    // The echo test comes before "MS", so a bare "MS" echo is Ignored rather than taken as a
    // measurement.
    if (payload == current_command || payload.contains(QStringLiteral("QSIDLE"))) {
        return ReplyKind::Ignored;
    }
    if (payload.contains(QStringLiteral("MS"))) return ReplyKind::Measurement;
    return ReplyKind::Unknown;
}

int measurement_frames(const QString& buffer) {
    int frames = 0;
    // A frame needs four characters to count, so one cut off right after "MS" at the buffer's end
    // is not counted yet.
    for (qsizetype i = 0; i + 3 < buffer.size(); ++i) {
        if (buffer[i] == QChar(kSTX) && buffer[i + 1] == QLatin1Char('M') &&
            buffer[i + 2] == QLatin1Char('S') && buffer[i + 3] != QChar(kEOT)) {
            ++frames;
        }
    }
    return frames;
}

QString text_after_keyword(const QString& buffer, const QString& keyword) {
    const int at = text_pos(buffer, keyword);
    if (at == 0) return QString();
    const int start = at + keyword.size();
    // For "xRDCDabc\x04", at is 2 and start is 6, so the length is 3 and the result is "abc".
    const int length = buffer.size() - start;  // up to, not including, the last character
    return length > 0 ? text_mid(buffer, start, length) : QString();
}

QString calibration_record_from_rdcd(const QString& buffer) {
    const QString keyword = QStringLiteral("RDCD");
    QString record = text_after_keyword(buffer, keyword);
    const int again = text_pos(record, keyword);
    if (again > 0) record = text_mid(record, again + keyword.size());
    return record;
}

qint64 whole_seconds_between(const QDateTime& from, const QDateTime& to) {
    auto seconds = [](const QDateTime& t) {
        const qint64 ms = t.toMSecsSinceEpoch();
        // Negative times round down, not toward zero, so -1500 ms gives -2 seconds.
        return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    };
    return seconds(to) - seconds(from);
}

}  // namespace instrument
