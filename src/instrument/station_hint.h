#pragma once
// The hint line at the foot of the station's display: what the station is waiting for and how
// long it will wait, why a connect ended offline and what to do, and the next step. It is added
// around the display's own status words, which stay as they are. A pure function of the station's
// state, so that every case can be checked without a window.

#include <QString>
#include <cstdint>

namespace instrument {

// Why the last connect (or the open line) ended offline.
enum class OfflineReason { None, NoAnswer, NotRemote, PortNotOpened, LineLost };

struct HintState {
    bool connecting = false;
    bool port_open = false;
    int16_t port = 0;
    QString command;          // the last command sent
    qint64 command_age_ms = 0;  // since it was sent
    bool online = false;
    bool connected = false;
    bool standard_passed = false;
    bool busy = false;  // a reading or the calibration dialog is under way
    OfflineReason offline = OfflineReason::None;
    bool result_shown = false;        // the display shows a reading
    bool result_is_standard = false;  // ...of the standard
    QString result_sample;            // ...taken while this sample was selected (may be empty)
    QString current_sample;           // the sample selected now
};

// Seconds a connect step waits for its reply (the connect sequence's own limits).
inline constexpr qint64 kHintSetrcSeconds = 6;
inline constexpr qint64 kHintQsSeconds = 3;
inline constexpr qint64 kHintRdcdSeconds = 5;

// Whole seconds left of a limit of limit_s seconds, age_ms after its start (rounded up, never
// below zero): the countdowns of the hint line and of the reading window.
qint64 whole_seconds_left(qint64 limit_s, qint64 age_ms);

// The hint for the state; empty when there is nothing to add.
QString station_hint(const HintState& s);

}  // namespace instrument
