/*
 * Keeps screening ratings as scale words, converts between words and scale positions, and builds
 * and runs the query, save and test-action calls for one sample. Two member-pointer tables drive
 * the shared work: kLoadColumns maps reply columns to rating fields for loading, and kRatings
 * pairs each rating with its dflt_ copy for change detection and for taking a new baseline. Field
 * names reach a field through field_slot, which also picks its scale, so the getters and setters
 * accept several spellings. A save checks for changes first, sends either the ratings or
 * Test_Action, and updates Status, Priority and the baseline only after the reply row has been
 * read whole.
 */
#include "results/screen.h"

#include <QStringList>
#include <optional>

#include "data/db_access.h"
#include "data/messages.h"
#include "data/shared.h"
#include "platform/errors.h"
#include "results/save_reply.h"

using platform::RuntimeError;
using platform::trim_blanks;
using platform::Variant;

namespace {

// A word's index after splitting on '~' is its value, so changing the order of a scale changes
// what Field_Value_Get and Field_Value_Set mean for a stored word.
const QString kAppearanceScale = QStringLiteral("NORML~LAYRD~MILKY~HAZY~GLYCL");
const QString kOdourScale = QStringLiteral("NORML~AMMON~BURNT~FREON~SOLVT~OTHER");
const QString kWaterScale = QStringLiteral("NEG~0.1%~0.5%~1.0%~2.0%~5.0%~>10%");
const QString kAmountScale = QStringLiteral("NONE~VLITE~LIGHT~LTMOD~MODER~MDHVY~HEAVY");

// The rating columns of a tgrp_query reply and the fields they load, in reading order.
struct LoadColumn {
    const char* column;
    QString Screen::*field;
};
// Each listed column is read from the first reply row; a null column leaves its field as it was.
const LoadColumn kLoadColumns[] = {
    {"APPEARANCE", &Screen::Appearance},
    {"BABBITT", &Screen::Babbitt},
    {"DEBRIS", &Screen::Debris},
    {"DIRT", &Screen::Dirt},
    {"H2O_EMUL", &Screen::H2O_Emul},
    {"H2O_FREE", &Screen::H2O_Free},
    {"ODOR", &Screen::Odor},
    {"PRECIPITATE", &Screen::Precipitate},
    {"SILT", &Screen::Silt},
    {"WHITE_METAL", &Screen::White_Metal},
};

// Each rating with its baseline copy.
struct RatingPair {
    QString Screen::*field;
    QString Screen::*baseline;
};
// Lists all ten ratings; a rating left out would neither count as a change in isChanged nor get a
// new baseline after a save.
const RatingPair kRatings[] = {
    {&Screen::Appearance, &Screen::dflt_Appearance},
    {&Screen::Babbitt, &Screen::dflt_Babbitt},
    {&Screen::Debris, &Screen::dflt_Debris},
    {&Screen::Dirt, &Screen::dflt_Dirt},
    {&Screen::H2O_Emul, &Screen::dflt_H2O_Emul},
    {&Screen::H2O_Free, &Screen::dflt_H2O_Free},
    {&Screen::Odor, &Screen::dflt_Odor},
    {&Screen::Silt, &Screen::dflt_Silt},
    {&Screen::Precipitate, &Screen::dflt_Precipitate},
    {&Screen::White_Metal, &Screen::dflt_White_Metal},
};

// A rating as the save command carries it: quoted and followed by a blank, or null when unrated.
QString rating_literal(const QString& value) {
    // Trimming first means a rating of blanks only goes out the same way as an unrated one.
    return SQL_Quote(Variant(trim_blanks(value)), "null");
}

// The station name a save works for: no name (null, empty or a number) means the general
// screening station.
QString station_name(const Variant& station) {
    // Only a non-empty text names a station; e.g. Station 3 or null gives SCREENING, and
    // Save_Screen then computes no group status.
    if (station.is_null() || station.is_empty() || station.is_object() || station.is_numeric())
        return QStringLiteral("SCREENING");
    const QString name = station.to_text();
    return name.isEmpty() ? QStringLiteral("SCREENING") : name;
}

}  // namespace

// Both groups start cleared, so every rating is "" and Edited is false; the baseline is taken
// last, so a new record counts as unchanged.
Screen::Screen() : Insert_Code(QStringLiteral("Default test package")) {
    SetValues("VISUAL", false);
    SetValues("WATER", false);
    take_baseline();
}

// Copies each rating into its dflt_ field; only dflt_status_Image is reset, to 0, while the other
// dflt_ statuses are left alone.
void Screen::take_baseline() {
    for (const RatingPair& r : kRatings) this->*r.baseline = this->*r.field;
    dflt_status_Image = 0;
}

// The Amount case leaves the switch, so the return after it also serves any value outside the
// enumeration.
QString Screen::scale_text(Scale scale) {
    switch (scale) {
        case Scale::Appearance:
            return kAppearanceScale;
        case Scale::Odour:
            return kOdourScale;
        case Scale::Water:
            return kWaterScale;
        case Scale::Amount:
            break;
    }
    return kAmountScale;
}

// Names are compared after toUpper, so "h2o free" and "H2O FREE" reach the same field; an unknown
// name gives a Slot with a null field, which every caller checks before using it.
Screen::Slot Screen::field_slot(const QString& sField) {
    const QString n = sField.toUpper();
    if (n == "WHITE METAL" || n == "WHITE_METAL" || n == "WHITEMETAL")
        return {&Screen::White_Metal, Scale::Amount};
    if (n == "BABBITT" || n == "YELLOW_METAL" || n == "YELLOWMETAL")
        return {&Screen::Babbitt, Scale::Amount};
    if (n == "APPEARANCE") return {&Screen::Appearance, Scale::Appearance};
    if (n == "PRECIPITATE") return {&Screen::Precipitate, Scale::Amount};
    if (n == "DIRT") return {&Screen::Dirt, Scale::Amount};
    if (n == "DEBRIS") return {&Screen::Debris, Scale::Amount};
    if (n == "SILT") return {&Screen::Silt, Scale::Amount};
    if (n == "ODOR") return {&Screen::Odor, Scale::Odour};
    if (n == "H2O_EMUL" || n == "H2OEMUL" || n == "H2O EMUL")
        return {&Screen::H2O_Emul, Scale::Water};
    if (n == "H2O_FREE" || n == "H2OFREE" || n == "H2O FREE")
        return {&Screen::H2O_Free, Scale::Water};
    return {};
}

// Unlike field_slot, this compares case-sensitively and knows fewer spellings, so e.g. "Odor" or
// "H2O_FREE" fall through to the amount scale.
QString Screen::Rating_Strings(const QString& sType) {
    if (sType == "APPEARANCE") return kAppearanceScale;
    if (sType == "ODOR") return kOdourScale;
    if (sType == "H2O FREE" || sType == "WATER" || sType == "H2O EMUL") return kWaterScale;
    return kAmountScale;
}

int16_t Screen::Field_Value_Get(const QString& sField) const {
    const Slot slot = field_slot(sField);
    const QString value = slot.field ? this->*slot.field : QString();
    const QStringList words = scale_text(slot.scale).split('~');
    // An unknown name looks up "" in the amount scale and finds nothing, giving 0; e.g. Odor
    // holding "BURNT" gives 2.
    const auto i = words.indexOf(value);
    return i < 0 ? 0 : static_cast<int16_t>(i);
}

void Screen::Field_Value_Set(const QString& sField, int16_t iValue) {
    const Slot slot = field_slot(sField);
    if (!slot.field) return;
    const QStringList words = scale_text(slot.scale).split('~');
    // Checked before anything is stored, so a bad position leaves the field as it was; e.g. the
    // water scale has seven words, so 7 raises and 6 stores ">10%".
    if (iValue < 0 || iValue >= words.size()) {
        throw RuntimeError(platform::err::SubscriptOutOfRange,
                           "Subscript out of range: " + QString::number(iValue) +
                               " is no position of the scale of " + sField + ".");
    }
    this->*slot.field = words.at(iValue);
}

bool Screen::Field_Is_Blank(const QString& name) const {
    const Slot slot = field_slot(name);
    // An unknown name is not blank, which lets Get_Rating_String go on to return the first word of
    // Rating_Strings(name).
    return slot.field && (this->*slot.field).isEmpty();
}

QString Screen::Get_Rating_String(const QString& sField) const {
    // The word is taken from the scale of the field the name stands for, so every accepted
    // spelling of a field ("h2o_free", "YellowMetal") reads its own scale; a name that is no
    // field falls back on the scale its text names.
    const Slot slot = field_slot(sField);
    const QString scale = slot.field ? scale_text(slot.scale) : Rating_Strings(sField);
    if (Field_Is_Blank(sField)) return QString();
    // Splitting the same scale and taking the field's own position gives back the stored word;
    // e.g. Appearance "HAZY" is position 3 and comes back as "HAZY".
    return scale.split('~').value(Field_Value_Get(sField));
}

// Only ratings are compared: a changed status_Image alone does not count, so Save_Screen would
// send nothing.
bool Screen::isChanged() const {
    for (const RatingPair& r : kRatings) {
        if (this->*r.field != this->*r.baseline) return true;
    }
    return false;
}

void Screen::SetValues(const QString& sType, bool toNormal) {
    if (sType == "VISUAL") {
        const QString amount = toNormal ? QStringLiteral("NONE") : QString();
        const QString normal = toNormal ? QStringLiteral("NORML") : QString();
        Appearance = normal;
        Babbitt = amount;
        Debris = amount;
        Dirt = amount;
        Odor = normal;
        Precipitate = amount;
        Silt = amount;
        White_Metal = amount;
    } else {
        const QString water = toNormal ? QStringLiteral("NEG") : QString();
        H2O_Emul = water;
        H2O_Free = water;
    }
    // Edited follows toNormal whichever group was set, so clearing one group also clears an Edited
    // left by filling the other.
    Edited = toNormal;
}

QString Screen::Get_Field_Status(const QString& sType) const {
    bool complete = false;
    if (sType == "VISUAL") {
        complete = !Appearance.isEmpty() && !Babbitt.isEmpty() && !Debris.isEmpty() &&
                   !Dirt.isEmpty() && !Odor.isEmpty() && !Precipitate.isEmpty() &&
                   !Silt.isEmpty() && !White_Metal.isEmpty();
    } else if (sType == "SPAT") {
        complete = !H2O_Emul.isEmpty() && !H2O_Free.isEmpty();
    } else if (sType == "IMAGE") {
        // Image completeness comes only from status_Image; no rating is checked.
        complete = status_Image == 0;
    } else {
        throw RuntimeError(platform::err::TypeMismatch,
                           "Type mismatch: '" + sType + "' is no screening group.");
    }
    // The save call carries this text unquoted as the group's status.
    return complete ? QStringLiteral("0") : QStringLiteral("-1");
}

// Get_Current_Results checks that Lab_Id is numeric before calling this, so the raise from
// sql_number is not reached there.
QString Screen::query_statement() const {
    return "exec lab.dbo.tgrp_query @testgroup = 'SCREEN', " + QString("@labid = ") +
           sql_number(Variant(trim_blanks(Lab_Id))) + ", " + "@labcode = '" +
           sql_text(trim_blanks(Lab_Code)) + "', " + "@status = 'READY', " + "@histories = 'N'";
}

QString Screen::save_statement() const {
    const QString visual = Get_Field_Status("VISUAL");
    const QString water = Get_Field_Status("SPAT");
    const QString image = Get_Field_Status("IMAGE");
    // @completed is 'Y' only when all three groups report "0"; e.g. every rating filled but
    // status_Image 1 gives 'N' with @status_image = -1.
    const QString completed = (visual != "-1" && water != "-1" && image != "-1") ? "'Y'" : "'N'";
    return "exec lab.dbo.tgrp_Screen_upd " + QString("@labid = ") +
           sql_number(Variant(trim_blanks(Lab_Id))) + ", " + "@saveaction = 'UPDATE', " +
           "@testgroup = 'SCREEN', " + "@white_metal = " + rating_literal(White_Metal) + ", " +
           "@babbitt = " + rating_literal(Babbitt) + ", " +
           "@precipitate = " + rating_literal(Precipitate) + ", " +
           "@silt = " + rating_literal(Silt) + ", " + "@debris = " + rating_literal(Debris) + ", " +
           "@dirt = " + rating_literal(Dirt) + ", " +
           "@appearance = " + rating_literal(Appearance) + ", " +
           "@odor = " + rating_literal(Odor) + ", " + "@h2o_emul = " + rating_literal(H2O_Emul) +
           ", " + "@h2o_free = " + rating_literal(H2O_Free) + ", " + "@completed = " + completed +
           ", " + "@runno = " + QString::number(Run_no) + ", " + "@status_visual = " + visual +
           ", " + "@status_spat = " + water + ", " + "@status_image = " + image;
}

// Lab_Id is sent as quoted text here, while Emp_Num goes through sql_number, so an employee number
// that is no number raises before anything is sent.
QString Screen::action_statement(const Variant& emp_num) const {
    return "exec lab.dbo.labtrack_testaction " + QString("@empnum = ") + sql_number(emp_num) +
           ", " + "@labId = '" + sql_text(trim_blanks(Lab_Id)) + "', " + "@testgrp = 'SCREEN', " +
           "@testAction = '" + sql_text(trim_blanks(Test_Action)) + "'";
}

void Screen::Get_Current_Results() {
    wasViewed = true;
    // wasViewed is set even when nothing loads, e.g. for a Lab_Id of "A12" that stops at this
    // check.
    if (!Variant(Lab_Id).is_numeric()) return;

    // No try here: a failed call raises to the caller, unlike the save path.
    ResultSet rs = DB_Query(query_statement(), true);
    if (rs.eof()) return;
    for (const LoadColumn& c : kLoadColumns) {
        const Variant v = rs.field(c.column);
        if (!v.is_null()) this->*c.field = v.to_text();
    }
    const struct {
        const char* column;
        int16_t Screen::*field;
    } statuses[] = {{"STATUS_IMAGE", &Screen::status_Image},
                    {"STATUS_VISUAL", &Screen::status_Visual},
                    {"STATUS_SPAT", &Screen::status_Spat}};
    // Only the three current statuses are loaded; their dflt_ copies are left as they were.
    for (const auto& s : statuses) {
        const Variant v = rs.field(s.column);
        if (!v.is_null()) this->*s.field = v.to_int16();
    }
    rs.close();
}

bool Screen::Save_Screen(const Variant& Emp_Num, const Variant& Station) {
    const QString station = station_name(Station);
    // Nothing changed means nothing is sent, even when Test_Action is set.
    if (!isChanged()) return false;

    // A filler position has no sample to save for; its changes stay pending.
    if (Lab_Id == "0") {
        // The ratings and baseline are kept, so isChanged stays true for this record.
        Edited = false;
        wasViewed = false;
        return false;
    }

    // A set Test_Action takes precedence: only the action call is sent, yet after a readable reply
    // the current ratings still become the baseline.
    const bool action = !Test_Action.isEmpty();
    std::optional<QString> group_status;  // the status of the station's own group
    QString sql;
    try {
        if (action) {
            sql = action_statement(Emp_Num);
        } else {
            sql = save_statement();
            // The group status is taken before the call, from the ratings being sent; for any
            // other station it stays empty.
            if (station == "SPAT") group_status = Get_Field_Status("SPAT");
            if (station == "VISUAL") group_status = Get_Field_Status("VISUAL");
        }
    } catch (const RuntimeError&) {
        return false;  // a lab id or employee number that is no number is never sent
    }

    // The reply row is read whole before anything changes: a failed call, no row or an
    // unreadable row leave the record as it was, its changes still pending.
    QString status;
    QString priority;
    try {
        ResultSet rs = DB_Query(sql, true);
        if (rs.eof()) return false;
        status = trim_blanks(rs.field("LAB_STATUS").to_text());
        priority = trim_blanks(rs.field("SAMPLE_PRIORITY").to_text());
        rs.close();
    } catch (const RuntimeError& e) {
        tell_unreachable(e, "The screening of sample " + trim_blanks(Lab_Id) + " was not saved.");
        return false;
    }

    // PENDING is stored as DONE; any other status, e.g. "HOLD", stays as given unless the
    // station's group is complete.
    Status = status == "PENDING" ? QStringLiteral("DONE") : status;
    Priority = priority;
    // A water or visual station is done with the sample once its own group is complete. After a
    // test action no group was computed, and the database's status stands.
    if (group_status && *group_status == "0") Status = "DONE";
    // Only now, after a readable reply, do the ratings become the baseline, so isChanged turns
    // false and a repeated save sends nothing.
    take_baseline();
    Edited = false;
    wasViewed = false;
    return true;
}
