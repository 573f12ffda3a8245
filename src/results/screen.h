#pragma once
// The visual screening result record, held by rack positions of a screening station. The rating
// fields hold the rating word itself ("MILKY"), "" when not rated; each dflt_ copy is the value
// when the record was made or last saved, so a rating that differs from it is an unsaved change.
//
// Rating scales are texts of words separated by "~"; a word's position (from 0) is its value:
//   appearance  NORML~LAYRD~MILKY~HAZY~GLYCL              Appearance
//   odour       NORML~AMMON~BURNT~FREON~SOLVT~OTHER       Odor
//   water       NEG~0.1%~0.5%~1.0%~2.0%~5.0%~>10%         H2O_Emul, H2O_Free
//   amount      NONE~VLITE~LIGHT~LTMOD~MODER~MDHVY~HEAVY  the six amounts
// Groups: visual (the eight non-water ratings), water ("SPAT": the two water ratings) and image
// ("IMAGE": no ratings, only status_Image, 0 when complete).

#include <QString>
#include <cstdint>

#include "platform/variant.h"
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

    bool Edited = false;     // the normal values were filled in since the last clear or save
    QString Test_Action;     // when not empty, a save records this action instead of the ratings
    bool wasViewed = false;  // the database ratings were loaded since the last save
    int16_t status_Visual = 0;
    int16_t status_Spat = 0;
    int16_t status_Image = 0;  // 0: the image group is complete
    int16_t dflt_status_Image = 0;
    int16_t dflt_status_Spat = 0;
    int16_t dflt_status_Visual = 0;

    // Loads the ratings and group statuses the database holds for the sample's open (READY)
    // screening test. Nothing is asked when Lab_Id is not a number; a reply without a row
    // changes nothing; null columns leave their fields as they are. The baseline stays, so
    // loaded ratings count as changed until the next save. A call that cannot be run, or a
    // status that is not a 16-bit number, raises platform::RuntimeError (the ratings read
    // before it stay loaded).
    void Get_Current_Results();
    // "0" when the group ("VISUAL", "SPAT", "IMAGE"; exact) is complete, "-1" when not; any
    // other type raises platform::RuntimeError (type mismatch).
    QString Get_Field_Status(const QString& sType) const;
    // Saves the changed ratings (or, when Test_Action is set, records that action) and returns
    // whether the database took the command. Unchanged ratings: false, nothing sent. A filler
    // position (Lab_Id "0"): false, nothing sent, Edited and wasViewed cleared. After a save the
    // ratings become the new baseline and Status/Priority hold the database's reply; Station
    // "SPAT" or "VISUAL" marks the test DONE once its own group is complete. A failed call or an
    // unreadable reply gives false and keeps the record as it was, its changes still pending.
    bool Save_Screen(const platform::Variant& Emp_Num, const platform::Variant& Station);
    // The scale for a type, compared exactly: "APPEARANCE", "ODOR", "H2O FREE"/"WATER"/
    // "H2O EMUL", anything else the amount scale.
    static QString Rating_Strings(const QString& sType);
    // The rating word of a field ("" when not rated); a field holding a word outside its scale
    // gives the scale's first word. A name that is no field gives the first word of
    // Rating_Strings(name).
    QString Get_Rating_String(const QString& sField) const;
    // Scale position of a field's word; 0 when the word is not in the scale, the field is not
    // rated or the name is no field. Names match in any letter case (see field_slot).
    int16_t Field_Value_Get(const QString& sField) const;
    // Stores the word at position iValue of the field's scale. A position outside the scale
    // raises platform::RuntimeError (subscript) and changes nothing; a name that is no field
    // changes nothing.
    void Field_Value_Set(const QString& sField, int16_t iValue);
    // True when any rating differs from its baseline copy (exact text comparison).
    bool isChanged() const;
    // toNormal: the group's normal words ("VISUAL", exact: the visual group; any other type the
    // water group) and Edited true; else the group cleared and Edited false.
    void SetValues(const QString& sType, bool toNormal);

    // The call texts (values quoted with doubled single quotes; ordinary values unchanged). A
    // lab id or employee number that is not a number raises platform::RuntimeError.
    QString query_statement() const;
    QString save_statement() const;
    QString action_statement(const platform::Variant& emp_num) const;

  private:
    enum class Scale { Appearance, Odour, Water, Amount };
    struct Slot {
        QString Screen::*field = nullptr;  // null: the name is no field
        Scale scale = Scale::Amount;
    };
    // The field a name stands for, the name taken in upper case first: "WHITE METAL",
    // "WHITE_METAL", "WHITEMETAL", "BABBITT", "YELLOW_METAL", "YELLOWMETAL", "APPEARANCE",
    // "PRECIPITATE", "DIRT", "DEBRIS", "SILT", "ODOR", "H2O_EMUL", "H2OEMUL", "H2O EMUL",
    // "H2O_FREE", "H2OFREE", "H2O FREE". No field: a null slot on the amount scale.
    static Slot field_slot(const QString& sField);
    static QString scale_text(Scale scale);
    bool Field_Is_Blank(const QString& name) const;
    void take_baseline();
};
