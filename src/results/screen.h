#pragma once
// The visual screening result record, held by rack positions of a screening station. The rating
// fields hold the rating word itself ("MILKY"), "" when not rated; each dflt_ copy is the value
// when the record was made or last saved.

#include <QString>
#include <cstdint>

#include "racks/test_record.h"

class Screen : public TestRecord {
  public:
    Screen();
    QString class_name() const override { return QStringLiteral("Screen"); }

    QString Insert_Code;
    QString White_Metal;
    QString Babbitt;
    QString Precipitate;
    QString Silt;
    QString Debris;
    QString Dirt;
    QString Appearance;
    QString Odor;
    QString H2O_Free;
    QString H2O_Emul;

    QString dflt_Appearance;
    QString dflt_Babbitt;
    QString dflt_Debris;
    QString dflt_Dirt;
    QString dflt_H2O_Emul;
    QString dflt_H2O_Free;
    QString dflt_Odor;
    QString dflt_Silt;
    QString dflt_Precipitate;
    QString dflt_White_Metal;

    bool Edited = false;
    QString Test_Action;
    bool wasViewed = false;
    int16_t status_Visual = 0;
    int16_t status_Spat = 0;
    int16_t status_Image = 0;  // 0: the image group is complete
    int16_t dflt_status_Image = 0;
    int16_t dflt_status_Spat = 0;
    int16_t dflt_status_Visual = 0;
};
