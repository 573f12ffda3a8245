// Fuzz target: what the instrument sends, through everything the station does with it - the
// completion rule, frame and echo stripping, recognition, the calibration record taken from an
// RDCD reply, the values of a scan, and the scaling of a measurement with a calibration record.
// Input: command NUL reply NUL calibration record (8-bit characters, as the serial line gives
// them). Nothing may crash, hang or overflow; the cuts only ever shorten the text.
#include <QString>

#include "../common/fuzz_input.h"
#include "instrument/protocol.h"
#include "instrument/scaling.h"

using namespace instrument;

namespace {

QString latin1(const std::string& s) {
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> f = fuzz::fields(data, size, 3);
    const QString command = latin1(f[0]);
    const QString buffer = latin1(f[1]);
    const QString record = latin1(f[2]);

    // The buffer as it fills up, one piece at a time: the completion rule on every prefix.
    for (qsizetype n = 1; n <= buffer.size(); n += 1 + n / 4)
        (void)reply_complete(buffer.left(n), buffer.mid(n - 1, 1), command);
    (void)frame_command(command);

    const QString payload = Strip_Frame(buffer);
    fuzz::check(payload.size() <= std::max<qsizetype>(buffer.size() - 2, 0), "frame strip grows");
    const QString after_echo = Strip_CurrentCommand(payload, command);
    fuzz::check(payload.endsWith(after_echo), "echo strip keeps a tail");
    switch (recognise_reply(payload, command)) {
        case ReplyKind::Rdcd:
        case ReplyKind::Wrcd: {
            const QString cal = calibration_record_from_rdcd(buffer);
            fuzz::check(cal.size() < buffer.size(), "record longer than the reply");
            (void)text_after_keyword(buffer, "WRCD");
            break;
        }
        default:
            break;
    }
    for (int16_t which : {int16_t{1}, int16_t{2}}) (void)Get_ResultData(which, after_echo);

    const Scaling s = scale_reply(record, after_echo);
    if (s.ok) {
        fuzz::check(!s.result.isEmpty(), "scaled without a result");
        bool number = false;
        const qlonglong pq = s.result.toLongLong(&number);
        fuzz::check(number && pq >= 0, "result is a whole number, 0 or more");
        fuzz::check(s.trace.endsWith("\r\n"), "trace lines");
    }
    (void)scale_reply(record, buffer);
    return 0;
}
