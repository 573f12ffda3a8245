#pragma once
// The particle-count result record, held by rack positions of a particle-count station.

#include <QString>

#include "racks/test_record.h"

class PrtCount : public TestRecord {
  public:
    QString class_name() const override { return QStringLiteral("PrtCount"); }

    bool saveOk = false;  // the last Save_Results was accepted
};
