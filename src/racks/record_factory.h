#pragma once
// Which result record a rack position gets, chosen by the station name (exact, case-sensitive).

#include <QString>
#include <memory>

#include "racks/test_record.h"

// "PC"/"PARTICLE COUNT": PrtCount; "SCREENING"/"SCREEN"/"SPAT"/"VISUAL": Screen;
// "SCALE"/"WEIGH": Weights; "JXR": JXR_FDM; any other name: none (null).
std::shared_ptr<TestRecord> make_test_record(const QString& station);
