/*
 * Builds the SQL text that the rack code sends to the labrack database: stored procedure calls for
 * loading, acquiring and finding racks, a table-function query for test-group counts, and two
 * Lab_Software selects. Each function only assembles a string: text values go through sql_text
 * inside single quotes, numbers through sql_number, and many inputs are trimmed of blanks first.
 * The station names SCALE, SPAT and VISUAL add extra arguments that narrow what the procedures
 * return.
 */
#include "racks/rack_sql.h"

#include "data/shared.h"

using platform::trim_blanks;
using platform::Variant;

namespace rack_sql {

QString outstanding_rack_tests(const QString& rack_desc, const QString& test_group,
                               const QString& station) {
    // The rack description is passed untrimmed, while the test group is trimmed.
    QString sql = QStringLiteral("exec labrack.dbo.outstanding_rackTests ") + "@rack_desc = '" +
                  sql_text(rack_desc) + "', " + "@test_group = '" +
                  sql_text(trim_blanks(test_group)) + "'";
    // Only the SCALE station adds the weighing arguments; other stations send just the two named
    // ones.
    if (station == "SCALE") sql += ", @weight_required = 1, @showWeighed = 0 ";
    return sql;
}

QString rack_acquisition(const QString& rack_id, int16_t emp_num, const QString& station,
                         const QString& action) {
    // rack_id is wrapped in a Variant for sql_number and not quoted here; the action word goes in
    // untrimmed.
    return "exec labrack.dbo.rack_acquisition_upd @rack_id = " + sql_number(Variant(rack_id)) +
           ", " + "@emp_num = " + QString::number(emp_num) + ", " + "@station = '" +
           sql_text(trim_blanks(station)) + "', " + "@action = '" + sql_text(action) + "'";
}

QString get_rack_priority(const QString& lab_code, const QString& test_group,
                          const QString& station) {
    // The arguments are positional: an empty test group becomes null, otherwise a quoted value.
    const QString group_piece =
        test_group.isEmpty() ? QStringLiteral(", null") : ", '" + sql_text(test_group) + "' ";
    const QString station_piece = station == "SCALE" ? QStringLiteral(", 1, 0 ") : QString();
    // Example: lab code AB, empty group, station SCALE gives "labrack.dbo.get_rack_priority 'AB' ,
    // null, 0, 0, 1, 0 , 0".
    return QStringLiteral("labrack.dbo.get_rack_priority ") + "'" +
           sql_text(trim_blanks(lab_code)) + "' " + group_piece + ", 0" + ", 0" + station_piece +
           ", 0";
}

QString outstanding_racks(const QString& lab_code, const QString& test_group,
                          const QString& priority, const QString& station) {
    const QString group_piece =
        test_group.isEmpty() ? QString() : ", @test_group = '" + sql_text(test_group) + "' ";
    const QString priority_piece = priority.isEmpty()
                                       ? QStringLiteral(", @priority = null")
                                       : ", @priority = '" + sql_text(trim_blanks(priority)) + "'";
    QString station_piece;
    // SCALE, SPAT and VISUAL each add their own filters; any other station adds none.
    if (station == "SCALE") {
        station_piece = ", @weight_required = 1, @isWeighed = 0 ";
    } else if (station == "SPAT") {
        station_piece = ", @spat = -1, @visual = null ";
    } else if (station == "VISUAL") {
        station_piece = ", @spat = null, @visual = -1 ";
    }
    return QStringLiteral("labrack.dbo.outstanding_racks ") + " @lab_code = '" +
           sql_text(trim_blanks(lab_code)) + "' " + group_piece + priority_piece + station_piece;
}

QString test_group_count(const QString& lab_code, bool weighed_only, const Variant& test_group) {
    const QString group = trim_blanks(test_group.text_or_empty());
    // A null test group and a blank one both become an unquoted null.
    const QString group_text = test_group.is_null() || group.isEmpty()
                                   ? QStringLiteral("null")
                                   : "'" + sql_text(group) + "'";
    QString sql = "select * from labrack.dbo.TBL_TestGroup_Count('" +
                  sql_text(trim_blanks(lab_code)) + "', " + group_text + ") ";
    // The filter is on the function's isWeighed column.
    if (weighed_only) sql += "where isWeighed = 1 ";
    return sql;
}

QString get_rack_sample(const Variant& lab_number, const QString& lab_code,
                        const Variant& test_group) {
    // Besides lab number, lab code and test group, every argument is fixed: only READY samples, no
    // weighing filter, lab_id null.
    return QStringLiteral("exec labrack.dbo.Get_RackSample  ") + "@lab_number = '" +
           sql_text(trim_blanks(lab_number.text_or_empty())) + "', " + "@lab_code = '" +
           sql_text(trim_blanks(lab_code)) + "', " + "@lab_id = null, " + "@test_group = '" +
           sql_text(trim_blanks(test_group.text_or_empty())) + "', " + "@weight_required = 0, " +
           "@showWeighed = 0, " + "@status = 'READY', " + "@test = 'n' ";
}

QString lab_software(const QString& software_name) {
    // (nolock) is the SQL Server table hint for reading without shared locks.
    return QStringLiteral("SELECT * ") + "FROM   labrack.dbo.Lab_Software (nolock) " +
           "WHERE  name = '" + sql_text(trim_blanks(software_name)) + "' ";
}

QString lab_software_settings(const Variant& software_id) {
    // software_id may be null when Get_SoftwareId found no software; only NORMAL settings are
    // selected, ordered by Setting.
    return QStringLiteral("SELECT * ") + "FROM   labrack.dbo.Lab_Software_Settings (nolock) " +
           "WHERE  software_id = " + sql_number(software_id) + " " + "AND    type = 'NORMAL' " +
           "ORDER " + "BY     software_id, " + "Setting";
}

}  // namespace rack_sql
