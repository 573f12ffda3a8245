// Rack loading, acquisition and the rack queries: the Rack operations that talk to the labrack
// database.
#include <QDateTime>

#include "data/db_access.h"
#include "data/globals.h"
#include "platform/errors.h"
#include "platform/seams.h"
#include "racks/rack.h"
#include "racks/rack_sql.h"
#include "racks/record_factory.h"
#include "shell/employee.h"

using platform::ResultSet;
using platform::RuntimeError;
using platform::trim_blanks;
using platform::Variant;

namespace {
constexpr int kMinPositions = 20;  // the rack screen always shows 20 tiles
}

void Rack::Rack_Load(const QString& description, const QString& test_group) {
    Pos_Release();
    ResultSet rows = DB_Query(
        rack_sql::outstanding_rack_tests(description, test_group, the_Employee().Station), true);

    QDateTime working = platform::now();
    Rack_Status.clear();
    Curr_User = QString();
    Curr_Station.clear();
    Rack_id.clear();

    // Until the first row has been passed every failure goes to the caller. After it, each step
    // runs on its own and a failing one is skipped, so one bad row cannot cost the technician
    // the rest of the rack.
    bool advanced = false;
    auto step = [&advanced](auto&& statement) {
        if (advanced) return platform::ignore_error(statement);
        statement();
        return true;
    };

    if (!rows.eof()) {
        const Variant rack_id = rows.field("RACK_ID");
        const Variant status = rows.field("CURRENT_RACK_STATUS");
        const Variant user = rows.field("CURR_USER");
        const Variant station = rows.field("CURR_STATION");
        Rack_id = rack_id.to_text();
        if (!status.is_null()) Rack_Status = status.to_text();
        if (!user.is_null()) Curr_User = user;
        if (!station.is_null()) Curr_Station = station.to_text();
    }

    // A position's index is the count of positions before it. That equals the running index of
    // the loop whenever every step succeeds; after a skipped row it keeps each position's Pos
    // equal to its place in the list, which the grid relies on.
    auto next_index = [this] { return static_cast<int16_t>(pos_.Count()); };

    int16_t p = 0;
    for (;;) {
        bool at_end = true;
        if (!step([&] { at_end = rows.eof(); })) break;  // a broken row source ends the rows
        if (at_end) break;

        step([&] { p = static_cast<int16_t>(rows.field("POSITION").to_int16() - 1); });
        // Rows skip the empty places of the rack: fill them with empty slots so that the row
        // lands on index POSITION - 1.
        const int missing = p - pos_.Count();
        for (int k = 0; k < missing; ++k) step([&] { Rack_Set(nullptr, next_index()); });
        step([&] { Rack_Set(&rows, next_index()); });
        step([&] {
            const Variant received = rows.field("RECEIVED_DATETIME");
            if (received.is_null()) return;  // no receive time: nothing to compare
            const QDateTime t = received.to_date_time();
            if (working > t) working = t;
        });

        if (!advanced) {
            rows.move_next();
            advanced = true;
        } else if (!platform::ignore_error([&] { rows.move_next(); })) {
            break;  // cannot move on: never re-read the same row forever
        }
    }

    while (pos_.Count() < kMinPositions) {
        if (!step([&] { Rack_Set(nullptr, next_index()); })) break;
    }
    step([&] { rows.close(); });
    Rack_Date = working;
}

void Rack::Rack_Set(const ResultSet* rows, int16_t index) {
    QString target_weight, status, priority, work_order, lab_id, lab_code, component_code;
    QString lab_id_text = QStringLiteral("0");
    int16_t run_no = 0;
    bool picture = false;
    bool empty_slot = true;

    if (rows) {
        // Every column is read before anything is appended, so a row with a missing or null
        // required column adds no half-filled position.
        const Variant weight = rows->field("DESIRED_WEIGHT");
        target_weight = weight.is_null() ? QString() : trim_blanks(weight.to_text());
        status = trim_blanks(rows->field("STATUS").to_text());
        priority = trim_blanks(rows->field("PRIORITY").to_text());
        run_no = rows->field("RUN_NO").to_int16();
        work_order = rows->field("WORK_ORDER_NO").to_text();
        lab_id_text = rows->field("LAB_ID").to_text();
        lab_code = rows->field("LAB_CODE").to_text();
        component_code = trim_blanks(rows->field("COMPONENT_CODE").to_text());
        picture = rows->field("DOPICTURE").to_int16() == 1;
        empty_slot = false;
    }
    if (status == "PENDING") status = "DONE";

    auto position = std::make_shared<RackPositions>();
    pos_.Add(position);
    position->Pos = index;
    position->Status = status;
    position->Init_Status = status;
    position->Run_no = run_no;
    position->Priority = priority;
    position->Active = !status.isEmpty();
    position->Sample_Desc = work_order;
    position->Lab_Id = lab_id_text;
    position->Component_Code = component_code;
    position->doPicture = picture;
    position->TargetWeight = target_weight;

    position->Rec = make_test_record(the_Employee().Station);
    if (TestRecord* rec = position->Rec.get()) {
        rec->Lab_Id = lab_id_text;
        rec->Lab_Code = lab_code;
        rec->Run_no = run_no;
        rec->Priority = priority;
        rec->Status = status;
        rec->isEmpty = empty_slot;
    }
}

bool Rack::Rack_Status_Update(const QString& sAction) {
    const Employee& emp = the_Employee();
    if (g().Debug_Mode) {
        Curr_User = static_cast<int>(emp.Emp_Num);
        Curr_Station = emp.Station;
        return true;
    }
    if (sAction != "GET" && sAction != "PUT") return false;

    ResultSet reply =
        DB_Query(rack_sql::rack_acquisition(Rack_id, emp.Emp_Num, emp.Station, sAction), true);
    if (reply.eof()) return false;

    // The whole reply is read first: a reply that cannot be read leaves the holder as it was.
    const Variant error = reply.field("ERROR");
    const Variant user = reply.field("CURR_USER");
    const Variant station = reply.field("CURR_STATION");
    const Variant message = reply.field("MESSAGE");
    // A missing error number is no permission: only an explicit 0 acquires.
    const bool done = !error.is_null() && error.to_double() == 0;
    const QString message_text = message.is_null() ? QString() : message.to_text();
    const QString station_text = station.is_null() ? QString() : trim_blanks(station.to_text());

    Curr_User = QString();
    Curr_Station.clear();
    Rack_Status.clear();
    if (done) {
        Curr_User = static_cast<int>(emp.Emp_Num);
        Curr_Station = trim_blanks(emp.Station);
    } else {
        if (!user.is_null()) Curr_User = user;
        if (!station.is_null()) Curr_Station = station_text;
    }
    if (!message.is_null()) Rack_Status = message_text;
    reply.close();
    return done;
}

ResultSet Rack::Get_Rack_Priority(const QString& lab_code, const QString& test_group) {
    return DB_Query(rack_sql::get_rack_priority(lab_code, test_group, the_Employee().Station),
                    true);
}

ResultSet Rack::Get_Samples(const QString& test_group, const QString& priority) {
    const Employee& emp = the_Employee();
    return DB_Query(rack_sql::outstanding_racks(emp.Lab_Code, test_group, priority, emp.Station),
                    true);
}

ResultSet Rack::Rack_Outstanding_Tests(bool isWeighed, const Variant& test_group) {
    return DB_Query(rack_sql::test_group_count(Lab_Code, isWeighed, test_group), true);
}

QString Rack::Sample_Found(const Variant& lab_number, const Variant& test_group) {
    QString answer = Rack_Desc;
    ResultSet reply = DB_Query(rack_sql::get_rack_sample(lab_number, Lab_Code, test_group), true);
    if (reply.is_open() && reply.column_count() > 0) {
        // A reply without a row (or without a rack name) names no rack: the answer stays the
        // current rack, which the search dialog reads as "not found elsewhere".
        if (!reply.eof()) {
            const Variant desc = reply.field("RACK_DESC");
            if (!desc.is_null()) answer = trim_blanks(desc.to_text());
        }
        reply.close();
    }
    return answer;
}

void Rack::Get_SoftwareId() {
    softWare_id = Variant::null();
    if (softWare_Name.isEmpty()) return;
    ResultSet reply = DB_Query(rack_sql::lab_software(softWare_Name), true);
    if (!reply.eof()) softWare_id = reply.field("SOFTWARE_ID");
    reply.close();
}

ResultSet Rack::Software_GetSettings() {
    Get_SoftwareId();
    return DB_Query(rack_sql::lab_software_settings(softWare_id), true);
}
