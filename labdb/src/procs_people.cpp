// lab.dbo.validate_password: the login check. The station sends only the typed password and
// its laboratory code, so the password itself identifies the technician: its lookup key finds the
// one current employee of that laboratory it can belong to, whose own hash is then verified.
#include "credentials.h"
#include "procedures.h"
#include "text_util.h"

namespace labdb::procs {

namespace {

void validate_password(Context& c) {
    c.result({"EMP_NUM", "ISADMIN", "FIRSTNAME", "LASTNAME", "Tuv_Func", "FULL_NAME", "LAB_CODE",
              "JOB_DESC", "FUNC_GROUP"});
    if (c.is_null("UserPassword") || c.is_null("labcode")) return;
    const std::string password = c.text("UserPassword");
    if (password.empty()) return;
    const std::string lab = c.text("labcode");
    auto match = credentials::find_current(c.db, lab, password);
    if (!match) return;
    if (match->keyless) {
        // Only makes the next login faster: when the file is busy or read-only the credential
        // stays keyless and is found by verification again.
        try {
            credentials::give_key(c.db, match->emp_num, lab, password);
        } catch (const std::exception&) {
        }
    }
    auto s = c.db.prepare(
        "SELECT emp_num, isadmin, first_name, last_name, tuv_func, lab_code, job_desc, "
        "func_group FROM korvo_employees WHERE emp_num = ?");
    s.bind(1, match->emp_num);
    if (!s.step()) return;
    std::string first = s.column_text(2), last = s.column_text(3);
    c.add_row({s.column(0), s.column(1), Value(first), Value(last), s.column(4),
               Value(text::trim(first) + " " + text::trim(last)), s.column(5), s.column(6),
               s.column(7)});
}

}  // namespace

void add_people_procedures(std::map<std::string, Procedure>& r) {
    r["lab_validate_password"] = {{{"source", Value(std::string("Tuv"))},
                                   {"UserPassword", std::nullopt, false, true},
                                   {"labcode", std::nullopt}},
                                  &validate_password,
                                  false};
}

}  // namespace labdb::procs
