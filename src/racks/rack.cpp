/*
 * Implements the rack's 1-based position list with checked access, the Rack constructor and reset,
 * loading of the station settings file, and the single rack, which is created lazily on first use
 * and can be dropped by tests.
 */
#include "racks/rack.h"

#include "data/config.h"
#include "data/globals.h"
#include "platform/errors.h"
#include "platform/files.h"

using platform::RuntimeError;

// ---- RackPositionList ---------------------------------------------------------------------

RackPositions& RackPositionList::Item(int k) {
    // With 20 positions, Item(0) and Item(21) raise, and Item(1) returns items_[0].
    if (k < 1 || k > Count()) {
        throw RuntimeError(platform::err::SubscriptOutOfRange,
                           "Rack position " + QString::number(k) +
                               " does not exist (the rack has " + QString::number(Count()) + ")");
    }
    return *items_[k - 1];
}

void RackPositionList::Remove(int k) {
    // The range check runs first, so a bad index raises instead of erasing outside the vector.
    Item(k);  // range check
    items_.erase(items_.begin() + (k - 1));
}

// ---- Rack model ---------------------------------------------------------------------------

Rack::Rack() {
    Lab_Code = kLabCode;
    // Each construction writes the station connection string into the globals.
    g().Conn_String = Station_Conn_String();
    Initialize_pos();
}

void Rack::Initialize_pos() {
    Rack_id.clear();
    Rack_Desc.clear();
    Pos_Release();
}

// Removes the first item repeatedly until the list is empty.
void Rack::Pos_Release() {
    while (pos_.Count() >= 1) pos_.Remove(1);
}

// The argument is ignored, and the result is always true.
bool Rack::isRackLoggedOut(bool bForceLogout) {
    Q_UNUSED(bForceLogout);
    return true;
}

// ---- Settings -----------------------------------------------------------------------------

void Rack::Load_settings_file() {
    settings_.Clear();
    const QString path = g().Station_Dir + "settings.txt";
    // Without the file, the settings stay empty, since they were cleared first.
    if (!platform::file_exists(path)) return;
    fill_settings(settings_, platform::read_lines(path));
}

void Rack::Load_Software_settings() {
    Load_settings_file();
}

// ---- The one rack -------------------------------------------------------------------------

namespace {
std::unique_ptr<Rack>& rack_slot() {
    static std::unique_ptr<Rack> rack;
    return rack;
}
}  // namespace

Rack& the_Rack() {
    // The rack is created on the first call; after reset_rack_for_tests, the next call creates a
    // new one.
    if (!rack_slot()) rack_slot() = std::make_unique<Rack>();
    return *rack_slot();
}

void reset_rack_for_tests() {
    rack_slot().reset();
}
