#pragma once
// The result record a rack position holds. Each test group has its own record class; the rack
// loader creates the one that matches the station name and writes the six members below by name,
// in this order, right after creating it. Callers that need a group's operations (the instrument
// station saving a PQ result) cast to the concrete class.

#include <QString>
#include <cstdint>

// The laboratory code that every rack and result-record command names.
inline constexpr const char* kLabCode = "VELTRA";

class TestRecord {
  public:
    virtual ~TestRecord() = default;

    // Name of the concrete class ("JXR_FDM", "PrtCount", "Screen", "Weights").
    virtual QString class_name() const = 0;

    QString Lab_Id;      // the row's LAB_ID; "0" for an empty slot
    QString Lab_Code;    // the row's LAB_CODE; "" for an empty slot
    int16_t Run_no = 0;  // 0 for an empty slot
    QString Priority;    // trimmed; "" for an empty slot
    QString Status;      // trimmed, PENDING already turned into DONE; "" for an empty slot
    bool isEmpty = false;

  protected:
    TestRecord() = default;
    TestRecord(const TestRecord&) = default;
    TestRecord& operator=(const TestRecord&) = default;
};
