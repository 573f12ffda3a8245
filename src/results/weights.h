#pragma once
// The sample-weight record, held by rack positions of a weighing station.

#include <QString>

#include "racks/test_record.h"

class Weights : public TestRecord {
  public:
    QString class_name() const override { return QStringLiteral("Weights"); }

    QString Test_Action;
    QString Weight;       // the accepted weight (digits, no unit), or ""
    QString dflt_Weight;  // baseline of Weight: "" for a new record
    QString Test_Group;
};
