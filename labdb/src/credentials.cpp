/*
 * Links passwords to employees through a salt per laboratory, kept in labdb_lab_salts under the
 * trimmed, upper-case lab code. A credential's lookup key is computed from that salt and the
 * password, so find_current can narrow the candidates to the rows with a matching key before
 * verifying the hash. Credentials without a key are verified one by one afterwards. store and
 * give_key create the salt through ensure_lab_salt on first use, so a laboratory gets its salt
 * with its first written key.
 */
#include "credentials.h"

#include "passwords.h"
#include "text_util.h"

namespace labdb::credentials {

namespace {

std::string lab_key(const std::string& lab_code) { return text::upper(text::trim(lab_code)); }

// nullopt means no key was ever written for this laboratory; find_current then skips the search by
// key.
std::optional<std::string> lab_salt(sql::Connection& c, const std::string& lab_code) {
    auto s = c.prepare("SELECT salt FROM labdb_lab_salts WHERE lab_code = ?");
    s.bind(1, lab_key(lab_code));
    if (!s.step()) return std::nullopt;
    return s.column_text(0);
}

// Current employees of the laboratory with their stored hash; `where` narrows the credentials.
sql::Stmt candidates(sql::Connection& c, const std::string& where) {
    // ?1 is the lab code and ?2 the employee to leave out. `where` is pasted into the SQL text and
    // is given only as fixed strings by this file.
    return c.prepare(
        "SELECT e.emp_num, k.pw_hash FROM korvo_employees e "
        "JOIN labdb_credentials k ON k.emp_num = e.emp_num "
        "WHERE e.lab_code = ?1 COLLATE labdb_ci AND e.dismissed = 'N' AND e.emp_num <> ?2 AND " +
        where + " ORDER BY e.emp_num");
}

}  // namespace

std::string ensure_lab_salt(sql::Connection& c, const std::string& lab_code) {
    if (auto salt = lab_salt(c, lab_code)) return *salt;
    // INSERT OR IGNORE keeps a salt that already exists. The read that follows returns the stored
    // salt, so the dereference relies on that row being there.
    c.prepare("INSERT OR IGNORE INTO labdb_lab_salts (lab_code, salt) VALUES (?, ?)")
        .bind_all(lab_key(lab_code), passwords::new_salt())
        .run();
    return *lab_salt(c, lab_code);
}

std::optional<Match> find_current(sql::Connection& c, const std::string& lab_code,
                                  const std::string& password, std::optional<int64_t> except_emp) {
    // 0 leaves out no one that insert_employee can create, since it only accepts numbers from 1 to
    // 32767.
    const int64_t except = except_emp.value_or(0);
    const std::string lab = text::trim(lab_code);
    if (std::optional<std::string> salt = lab_salt(c, lab)) {
        auto s = candidates(c, "k.lookup_key = ?3");
        s.bind(1, lab).bind(2, except).bind(3, passwords::lookup_key(*salt, password));
        // Several employees may share a key; each one is verified in emp_num order, and the first
        // that passes wins.
        while (s.step())
            if (passwords::verify(s.column_text(1), password)) return Match{s.column_int(0), false};
    }
    // Every keyless credential of the laboratory is verified here, so this cost grows with their
    // number.
    auto legacy = candidates(c, "k.lookup_key IS NULL");
    legacy.bind(1, lab).bind(2, except);
    while (legacy.step())
        if (passwords::verify(legacy.column_text(1), password))
            return Match{legacy.column_int(0), true};
    return std::nullopt;
}

void give_key(sql::Connection& c, int64_t emp_num, const std::string& lab_code,
              const std::string& password) {
    std::string key = passwords::lookup_key(ensure_lab_salt(c, lab_code), password);
    // Updates an existing credential row only; when the employee has none, nothing is written.
    c.prepare("UPDATE labdb_credentials SET lookup_key = ? WHERE emp_num = ?")
        .bind_all(key, emp_num)
        .run();
}

void store(sql::Connection& c, int64_t emp_num, const std::string& lab_code,
           const std::string& password, const std::string& changed_at) {
    std::string key = passwords::lookup_key(ensure_lab_salt(c, lab_code), password);
    // INSERT OR REPLACE swaps the whole row, so the old hash and key are both replaced.
    c.prepare(
         "INSERT OR REPLACE INTO labdb_credentials (emp_num, pw_hash, changed_at, lookup_key) "
         "VALUES (?, ?, ?, ?)")
        .bind_all(emp_num, passwords::hash(password), changed_at, key)
        .run();
}

}  // namespace labdb::credentials
