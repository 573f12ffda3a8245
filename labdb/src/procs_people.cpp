// lab.dbo.validate_password: the login check. The station sends only the typed password and
// its laboratory code, so the password itself identifies the technician: it is checked against
// the argon2id hash of every current employee of that laboratory.
#include "passwords.h"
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
    auto s = c.db.prepare(
        "SELECT e.emp_num, e.isadmin, e.first_name, e.last_name, e.tuv_func, e.lab_code, "
        "e.job_desc, e.func_group, k.pw_hash "
        "FROM korvo_employees e JOIN labdb_credentials k ON k.emp_num = e.emp_num "
        "WHERE e.lab_code = ? COLLATE labdb_ci AND e.dismissed = 'N' ORDER BY e.emp_num");
    s.bind(1, c.text("labcode"));
    while (s.step()) {
        if (!passwords::verify(s.column_text(8), password)) continue;
        std::string first = s.column_text(2), last = s.column_text(3);
        c.add_row({s.column(0), s.column(1), Value(first), Value(last), s.column(4),
                   Value(text::trim(first) + " " + text::trim(last)), s.column(5), s.column(6),
                   s.column(7)});
        return;
    }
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
