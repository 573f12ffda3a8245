/*
 * Provides shared test state for the rack tests and readable gtest output. StationFixture resets
 * the global, employee and rack state around each test, installs a manual clock and collects every
 * alert in a list; RackFixture adds a fake database that tests script and inspect. SampleRow holds
 * one row of labrack.dbo.outstanding_rackTests with ordinary defaults; row() fills the work order
 * and lab id from the position, and rack_reply turns rows into a table reply whose columns follow
 * columns() in the same order. PrintTo overloads make failed comparisons of QString, QDateTime and
 * Variant print their values.
 */
#pragma once
// Shared set-up of the rack and result-record tests.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QStringList>
#include <ostream>

#include "data/globals.h"
#include "data/messages.h"
#include "platform/seams.h"
#include "racks/fake_lab_db.h"
#include "racks/rack.h"
#include "shell/employee.h"

// Readable failure messages for the Qt and station types the tests compare.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
// Milliseconds are printed so that two times differing only below a second show as different.
inline void PrintTo(const QDateTime& t, std::ostream* os) {
    *os << t.toString("yyyy-MM-dd HH:mm:ss.zzz").toStdString();
}
namespace platform {
inline void PrintTo(const Variant& v, std::ostream* os) {
    // Null is tested before empty and object, so a null Variant always prints as "null". Any other
    // value prints as its numeric kind and its text.
    if (v.is_null()) {
        *os << "null";
    } else if (v.is_empty()) {
        *os << "empty";
    } else if (v.is_object()) {
        *os << "object";
    } else {
        *os << static_cast<int>(v.kind()) << ":" << v.to_text().toStdString();
    }
}
}  // namespace platform

// Fresh program-wide state, a logged-in technician at the JXR station, a manual clock and
// recorded alerts.
class StationFixture : public ::testing::Test {
  protected:
    // The resets come first so the clock, the alert presenter and the employee fields are set on
    // fresh state. The employee here is number 42 at JXR, which derived fixtures may override.
    void SetUp() override {
        reset_globals_for_tests();
        reset_employee_for_tests();
        reset_rack_for_tests();
        clock.install();
        // The lambda captures this, so TearDown removes the presenter before the alerts list goes
        // away.
        set_alert_presenter([this](const QString& m) { alerts << m; });
        the_Employee().Emp_Num = 42;
        the_Employee().Station = "JXR";
        the_Employee().Full_name = QString("Dana Whitfield");
    }
    // Clears the presenter first, then resets the state in the reverse order of SetUp.
    void TearDown() override {
        set_alert_presenter({});
        reset_rack_for_tests();
        reset_employee_for_tests();
        reset_globals_for_tests();
    }

    platform::ManualClock clock;
    QStringList alerts;
};

// The same with the database double answering every call.
class RackFixture : public StationFixture {
  protected:
    // Tests script its answers with db.always(...) and read the statements sent through
    // db.statements.
    fakedb::FakeLabDb db;
};

// One row of labrack.dbo.outstanding_rackTests, with ordinary values that tests override.
struct SampleRow {
    platform::Variant rack_id = 17;
    platform::Variant rack_status = QString("OPEN");
    platform::Variant curr_user = platform::Variant::null();
    platform::Variant curr_station = platform::Variant::null();
    platform::Variant position = 1;
    platform::Variant received = QString("2026-12-01 09:30:00");
    platform::Variant desired_weight = platform::Variant::null();
    platform::Variant status = QString("READY");
    platform::Variant priority = QString("NORMAL");
    platform::Variant run_no = 1;
    // Only an empty Text value is replaced by "WO" plus the position in row(); a null or any other
    // text is sent as it stands.
    platform::Variant work_order = QString();        // default: "WO" + position
    // The default is an empty Variant, not null: row() replaces only an empty value with 5000 plus
    // the position, so a test can still send a null LAB_ID.
    platform::Variant lab_id = platform::Variant();  // default: 5000 + position
    platform::Variant lab_code = QString("VELTRA");
    platform::Variant component_code = QString("ENG1");
    platform::Variant dopicture = 0;

    // The order here must match the order of values in row(), which the reply pairs column by
    // column.
    static QStringList columns() {
        return {"RACK_ID",        "CURRENT_RACK_STATUS",
                "CURR_USER",      "CURR_STATION",
                "POSITION",       "RECEIVED_DATETIME",
                "DESIRED_WEIGHT", "STATUS",
                "PRIORITY",       "RUN_NO",
                "WORK_ORDER_NO",  "LAB_ID",
                "LAB_CODE",       "COMPONENT_CODE",
                "DOPICTURE"};
    }
    fakedb::Row row() const {
        // A null position counts as 0; for example at(3) gives work order "WO3" and lab id 5003.
        const int pos = position.is_null() ? 0 : position.to_int32();
        const platform::Variant wo =
            work_order.kind() == platform::Variant::Kind::Text && work_order.to_text().isEmpty()
                ? platform::Variant(QString("WO%1").arg(pos))
                : work_order;
        const platform::Variant id = lab_id.is_empty() ? platform::Variant(5000 + pos) : lab_id;
        return {rack_id,        rack_status,    curr_user, curr_station, position, received,
                desired_weight, status,         priority,  run_no,       wo,       id,
                lab_code,       component_code, dopicture};
    }
};

// Builds a table reply with one row per SampleRow, in the given order; an empty vector gives the
// columns with no rows.
inline fakedb::Reply rack_reply(const std::vector<SampleRow>& rows) {
    std::vector<fakedb::Row> out;
    for (const SampleRow& r : rows) out.push_back(r.row());
    return fakedb::Reply::table(SampleRow::columns(), out);
}

// A default row at the given rack position, for example at(7) for position 7.
inline SampleRow at(int position) {
    SampleRow r;
    r.position = position;
    return r;
}
