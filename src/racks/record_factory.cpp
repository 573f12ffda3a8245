/*
 * Builds a fresh result record for a station name, comparing the whole name exactly and with
 * letter case, so "scale" or " SCALE" get null like any unknown name.
 */
#include "racks/record_factory.h"

#include "results/jxr_fdm.h"
#include "results/prt_count.h"
#include "results/screen.h"
#include "results/weights.h"

std::shared_ptr<TestRecord> make_test_record(const QString& station) {
    if (station == "PC" || station == "PARTICLE COUNT") return std::make_shared<PrtCount>();
    if (station == "SCREENING" || station == "SCREEN" || station == "SPAT" || station == "VISUAL") {
        return std::make_shared<Screen>();
    }
    if (station == "SCALE" || station == "WEIGH") return std::make_shared<Weights>();
    if (station == "JXR") return std::make_shared<JXR_FDM>();
    return nullptr;
}
