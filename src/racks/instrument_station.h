#pragma once
// What the rack screen asks of the instrument station window beside it. The instrument station
// (Form_Test) implements this next to the login's TestScreen; the rack screen reaches it through
// the screen registry: dynamic_cast<InstrumentStation*>(&forms().Test()).

#include <QString>
#include <cstdint>

class InstrumentStation {
  public:
    virtual ~InstrumentStation() = default;

    // Called once from the rack screen's load: the station's name and its window layout.
    virtual void Init() = 0;
    virtual void User_Login() = 0;
    // Around every rack navigation of the rack screen.
    virtual void Nav_Start() = 0;
    virtual void Nav_End() = 0;
    // After a rack was loaded.
    virtual void Rack_OnClick() = 0;
    // Around a click on a sample tile.
    virtual void Quick_Hide() = 0;
    virtual void Quick_Show(int16_t Index) = 0;
    // Decides whether the position becomes the one being measured; true when accepted.
    virtual bool Process_Sample(int16_t Index, const QString& sSampleId,
                                const QString& sStatus) = 0;
    // The save button of the rack screen.
    virtual bool Save_Results() = 0;
    virtual bool AllSaved() = 0;
    virtual bool Rack_Refresh(bool bIsStartUp) = 0;
};
