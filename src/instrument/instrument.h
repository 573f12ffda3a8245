#pragma once
// A plain holder of the instrument's status. The station keeps its link state in the station
// window; nothing reads this record, and its two operations change nothing.

#include <QString>

class Instrument {
  public:
    QString Status;
    bool is_On = false;

    bool Set_DeviceStatus() { return false; }
    bool Reset() { return false; }
};
