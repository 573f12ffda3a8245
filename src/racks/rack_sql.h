#pragma once
// The statement texts of the rack database calls. Every value between quotes goes through
// sql_text (single quotes doubled) and every unquoted value is a checked number, so ordinary
// values give exactly the texts the laboratory database has always received.

#include <QString>
#include <cstdint>

#include "platform/variant.h"

namespace rack_sql {

// The rows of one rack for a test group. A weighing station ("SCALE") asks only for samples
// that need a weight and have none.
QString outstanding_rack_tests(const QString& rack_desc, const QString& test_group,
                               const QString& station);
// Acquire ("GET") or release ("PUT"). rack_id must be a number: anything else raises
// platform::RuntimeError instead of reaching the text.
QString rack_acquisition(const QString& rack_id, int16_t emp_num, const QString& station,
                         const QString& action);
// Positional call, no "exec".
QString get_rack_priority(const QString& lab_code, const QString& test_group,
                          const QString& station);
QString outstanding_racks(const QString& lab_code, const QString& test_group,
                          const QString& priority, const QString& station);
QString test_group_count(const QString& lab_code, bool weighed_only,
                         const platform::Variant& test_group);
QString get_rack_sample(const platform::Variant& lab_number, const QString& lab_code,
                        const platform::Variant& test_group);
QString lab_software(const QString& software_name);
// A null id gives "software_id = null", which matches no row.
QString lab_software_settings(const platform::Variant& software_id);

}  // namespace rack_sql
