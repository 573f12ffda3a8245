#pragma once
// The station's one rack: its identity, who holds it, its positions (each with its result
// record) and the station settings. Positions are appended with a running index, so position
// index i is item i+1 of Pos(); after a load there are at least 20.

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/db.h"
#include "platform/variant.h"
#include "racks/settings.h"
#include "racks/test_record.h"

class RackPositions {
  public:
    RackPositions() : isSaved(false) {}

    int16_t Pos = 0;  // 0-based index in the rack; the tile number
    int16_t X = 0;
    int16_t Y = 0;
    int16_t Row = 0;
    int16_t Column = 0;
    QString Type_;
    bool Active = false;  // the position had a status when loaded
    QString Sample_ID;
    QString Sample_Desc;  // work-order number, the text on the tile
    QString Status;       // "READY", "DONE", another word from the database, "" for an empty slot
    int16_t Run_no = 0;
    QString Kit_Type;
    QString Priority;
    std::shared_ptr<TestRecord> Rec;  // empty when the station name selects no record class
    QString Lab_Id;                   // "0" for an empty slot
    QString Component_Code;
    bool doPicture = false;
    QString Init_Status;  // the status as loaded; never changed afterwards
    bool isSaved;
    QString TargetWeight;
};

// The positions of a rack in order; items are 1-based.
class RackPositionList {
  public:
    using Items = std::vector<std::shared_ptr<RackPositions>>;

    int Count() const { return static_cast<int>(items_.size()); }
    // 1-based; raises platform::RuntimeError (subscript) outside 1..Count.
    RackPositions& Item(int k);
    RackPositions& operator()(int k) { return Item(k); }
    void Add(std::shared_ptr<RackPositions> position) { items_.push_back(std::move(position)); }
    void Remove(int k);  // 1-based

    Items::const_iterator begin() const { return items_.begin(); }
    Items::const_iterator end() const { return items_.end(); }

  private:
    Items items_;
};

class Rack {
  public:
    // Lab_Code "VELTRA", the station's connection string into g().Conn_String, Initialize_pos.
    Rack();

    platform::Variant softWare_id = platform::Variant::null();
    QString softWare_Name;
    QString Rack_id;    // "" when no rack is loaded; a number otherwise
    QString Rack_Desc;  // the rack's name, the key it is loaded by
    QDateTime Rack_Date;
    QString Lab_Code;
    platform::Variant Emp_Num;
    QString Rack_Status;
    platform::Variant Curr_User = QString();  // as the database returns it; "" for nobody
    QString Curr_Station;

    RackPositionList& Pos() { return pos_; }
    RackPositions& Pos(int k) { return pos_.Item(k); }  // 1-based
    SettingsList& Settings() { return settings_; }
    ::Settings& Settings(const QString& name) { return settings_.Item(name); }

    // ---- Model
    void Initialize_pos();
    void Pos_Release();

    // ---- Loading and acquisition (labrack database)
    // Replaces the positions with the rack's rows for the test group. A failure before the
    // first row has been passed is raised to the caller (positions appended so far stay);
    // after that a failing step is skipped and the rack still ends with at least 20 positions
    // and a date.
    void Rack_Load(const QString& description, const QString& test_group);
    // Appends one position: from the current row of rows, or an empty slot when rows is null.
    void Rack_Set(const platform::ResultSet* rows, int16_t index);
    // "GET" acquires, "PUT" releases the loaded rack; true when the database accepted.
    bool Rack_Status_Update(const QString& sAction);
    bool isRackLoggedOut(bool bForceLogout);
    platform::ResultSet Get_Rack_Priority(const QString& lab_code, const QString& test_group);
    platform::ResultSet Get_Samples(const QString& test_group, const QString& priority);
    platform::ResultSet Rack_Outstanding_Tests(bool isWeighed, const platform::Variant& test_group);
    // The description of the rack that holds the sample; the current description when the
    // database names none.
    QString Sample_Found(const platform::Variant& lab_number, const platform::Variant& test_group);

    // ---- Settings
    void Get_SoftwareId();
    platform::ResultSet Software_GetSettings();
    void Load_settings_file();
    void Load_Software_settings();

  private:
    RackPositionList pos_;
    SettingsList settings_;
};

// The station's rack, created on first use.
Rack& the_Rack();
// Tests: the next the_Rack() creates a new rack.
void reset_rack_for_tests();
