/*
 * Builds the one-line hint under the display from a snapshot of the station's state. The cases are
 * checked in a fixed order: connecting, then the reason for being offline, then not connected,
 * busy, the standard not yet passed, and a shown reading that belongs to an earlier sample. The
 * first case that applies gives the text; an empty text means there is no hint.
 */
#include "instrument/station_hint.h"

#include <algorithm>

namespace instrument {

qint64 whole_seconds_left(qint64 limit_s, qint64 age_ms) {
    // Rounds up: a 6 s limit at 4200 ms gives (6000 - 4200 + 999)/1000 = 2. An age past the limit,
    // e.g. 7500 ms, gives a negative or zero quotient, which is clamped to 0.
    return std::max<qint64>(0, (limit_s * 1000 - age_ms + 999) / 1000);
}

namespace {
QString seconds_left(qint64 limit_s, qint64 age_ms) {
    return QString::number(whole_seconds_left(limit_s, age_ms)) + " s left";
}
}  // namespace

QString station_hint(const HintState& s) {
    const QString port = "COM_PORT " + QString::number(s.port);
    if (s.connecting) {
        // Until the port opens, no command has a countdown.
        if (!s.port_open) return "Connecting: opening " + port + " ...";
        if (s.command == "SETRC") {
            return "Connecting, step 1 of 2: waiting for the JXR to answer, " +
                   seconds_left(kHintSetrcSeconds, s.command_age_ms);
        }
        if (s.command == "QS") {
            return "Connecting, step 2 of 2: asking the JXR for its status, " +
                   seconds_left(kHintQsSeconds, s.command_age_ms);
        }
        if (s.command == "RDCD") {
            return "Connecting: reading the calibration record, " +
                   seconds_left(kHintRdcdSeconds, s.command_age_ms);
        }
        // Any other command during connecting gets the general text.
        return "Connecting ...";
    }
    if (!s.online) {
        switch (s.offline) {
            case OfflineReason::NoAnswer:
                return "The JXR did not answer. Check that it is on and the cable is in, then "
                       "tap CONNECT.";
            case OfflineReason::NotRemote:
                return "The JXR answered but is not in remote mode. Reboot it, then tap CONNECT.";
            case OfflineReason::PortNotOpened:
                return port + " could not be opened. Check the cable, then tap CONNECT.";
            case OfflineReason::LineLost:
                return "The line to the JXR was lost. Check the cable, then tap CONNECT.";
            case OfflineReason::None:
                return "Tap CONNECT to connect to the JXR.";
        }
    }
    if (!s.connected) return "Not connected: tap CONNECT and reboot the JXR to measure.";
    // While a reading or the calibration dialog runs, nothing is added.
    if (s.busy) return {};
    if (!s.standard_passed) return "Next: run the 750 standard.";
    // The hint appears only when the shown reading was taken under a different sample than the one
    // now selected; with no sample selected there is none.
    if (s.result_shown && !s.current_sample.isEmpty() && s.result_sample != s.current_sample) {
        return s.result_is_standard
                   ? QString("Shown above: the previous reading, of the standard.")
                   : "Shown above: the previous reading, of sample " + s.result_sample + ".";
    }
    return {};
}

}  // namespace instrument
