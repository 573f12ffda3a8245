#pragma once
// The station's program-wide state, in one place. Screens and records read and write it through
// g(); tests reset it between cases with reset_globals_for_tests().

#include <QColor>
#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>

struct Globals {
    // Database
    QString Conn_String;

    // Login state and idle check
    QString Station_Status = "IDLE";  // "IDLE", "LOGIN", "ACTIVE", "HIBERNATE"
    QDateTime Last_Activity;
    bool Debug_Mode = false;

    // Station
    QString Curr_TestGroup;
    QString Station_Dir;  // ends in a separator
    QString Images_Dir;   // ends in a separator

    // The rack position being worked on
    int16_t Current_Position = -1;
    QString Current_Sample;
    QString Current_LabId;
    QString Edited_Sample;
    QString Run_Type;

    // Rack-screen navigation, shared with the search screen
    bool Results_Saved = true;
    QString Priority_Filter;
    bool Records_Found = false;
    int16_t Rack_Index = 0;

    // Grid layout and highlight
    int16_t Rack_Right = 0;
    QColor Saved_Tile_Color;

    bool Rerun_Requested = false;

    // Colours, filled by Init_Colors
    std::array<QColor, 7> Palette{};
    QColor clr_Gold;
    QColor clr_White;
    QColor clr_Black;
};

Globals& g();

// Puts every program-wide value back to its start value (tests only).
void reset_globals_for_tests();
