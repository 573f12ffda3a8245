// labdb: administration tool of the embedded laboratory database.
//
// Exit codes: 0 done, 1 the command failed (message on stderr), 2 wrong usage.
#ifdef _WIN32
#include <io.h>
// On Windows, the POSIX names isatty and STDIN_FILENO used by stdin_is_terminal are mapped to
// _isatty and descriptor 0.
#define isatty _isatty
#define STDIN_FILENO 0
#else
#include <termios.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "labdb/admin.h"
#include "labdb/database.h"
#include "labdb/faults.h"

namespace {

// Printed to stdout for -h, --help or help (exit 0), and to stderr after every usage error (exit
// 2).
const char* const kUsage = R"(usage: labdb --db FILE COMMAND [ARGUMENTS]

The database file may also be given in the environment variable LABDB_DB.

commands:
  init [--demo]                 create the file or bring it to the current schema;
                                --demo loads demo employees, racks and settings into a new file
  add-employee [--emp-num N] [--first NAME] [--last NAME] [--lab CODE] [--func-group GROUP]
               [--job-desc TEXT] [--tuv-func FUNC] [--supervisor N] [--admin]
                                add an employee; asks for missing values and for the password
                                (twice, not shown); without a terminal they are read as lines
                                from standard input, password lines last
  set-password EMP_NUM          give an employee a new password (asked as above)
  disable-employee EMP_NUM      mark an employee dismissed; the password is no longer accepted
  list-employees                all employees of all laboratories
  racks                         racks with test group, positions, outstanding count and holder
  results RACK_DESC             saved results of a rack
  release RACK_DESC             release a rack held by a station (after a station crash)
  add-rack RACK_DESC --test-group GROUP [--lab CODE] [--samples N] [--priority WORD]
                                create a rack of new samples, each with a READY test
  fault add PATTERN KIND [--number N] [--message TEXT] [--delay MS] [--count N]
                                add a fault rule (KIND: timeout, error, attach, broken, delay;
                                --count -1: forever, default 1)
  fault list                    active fault rules
  fault clear                   remove every fault rule
  exec SQL [--timeout SECONDS]  run one statement as a station would and print the outcome
)";

// Kept apart from other failures so main can print the usage text and return 2 instead of 1;
// cmd_fault also turns parse_fault_kind's invalid_argument into one.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Options of the form --name VALUE or --flag, and the remaining words.
struct Args {
    // Arguments not starting with --, in order. For most commands these are the positional
    // arguments; for fault the first is the subcommand.
    std::vector<std::string> words;
    // Option values by name without the dashes; a repeated option keeps its last value.
    std::map<std::string, std::string> options;
    // Present flags, each set to true; only names given to parse as flag_names end up here.
    std::map<std::string, bool> flags;

    // A word longer than two characters that begins with -- is an option; a bare -- is an ordinary
    // word. An option not in flag_names takes the next argument as its value whatever it looks
    // like, so --lab --samples sets lab to '--samples'. An option with no value left is a usage
    // error. flag_names is shared by all commands, so allow() must refuse the ones a command does
    // not take.
    static Args parse(int argc, char** argv, int from, const std::vector<std::string>& flag_names) {
        Args a;
        for (int i = from; i < argc; ++i) {
            std::string w = argv[i];
            if (w.size() > 2 && w.rfind("--", 0) == 0) {
                std::string name = w.substr(2);
                bool is_flag = false;
                for (const auto& f : flag_names) is_flag = is_flag || f == name;
                if (is_flag) {
                    a.flags[name] = true;
                } else {
                    if (i + 1 >= argc) throw UsageError("--" + name + " needs a value");
                    a.options[name] = argv[++i];
                }
            } else {
                a.words.push_back(w);
            }
        }
        return a;
    }
    std::optional<std::string> opt(const std::string& name) const {
        auto it = options.find(name);
        if (it == options.end()) return std::nullopt;
        return it->second;
    }
    // Each command calls this before using its arguments. An option or flag outside names, or more
    // than max_words words, is a usage error naming the first offender; for example, max_words 1
    // with words R1 R2 reports 'R2'.
    void allow(const std::vector<std::string>& names, size_t max_words) const {
        for (const auto& [k, v] : options) {
            bool ok = false;
            for (const auto& n : names) ok = ok || n == k;
            if (!ok) throw UsageError("unknown option --" + k);
        }
        for (const auto& [k, v] : flags) {
            bool ok = false;
            for (const auto& n : names) ok = ok || n == k;
            if (!ok) throw UsageError("unknown option --" + k);
        }
        if (words.size() > max_words)
            throw UsageError("unexpected argument '" + words[max_words] + "'");
    }
};

// A whole number between `min` and `max`; anything else is refused with a message rather than
// cut down to a different number.
int64_t to_int(const std::string& s, const std::string& what, int64_t min, int64_t max) {
    // std::stoll skips leading blanks and stops at the first non-digit; comparing used with the
    // length refuses trailing text, so ' 12' passes but '12x' and '12 ' do not.
    const std::string range = " from " + std::to_string(min) + " to " + std::to_string(max);
    long long v = 0;
    try {
        size_t used = 0;
        v = std::stoll(s, &used);
        if (used != s.size()) throw std::invalid_argument(s);
    } catch (const std::out_of_range&) {
        throw UsageError(what + " must be a whole number" + range + ", not '" + s + "'");
    } catch (const std::exception&) {
        throw UsageError(what + " must be a whole number, not '" + s + "'");
    }
    // A parsed number outside the range is refused the same way; for example, --samples 0 with the
    // range 1 to 200 reports 'from 1 to 200, not '0''.
    if (v < min || v > max)
        throw UsageError(what + " must be a whole number" + range + ", not '" + s + "'");
    return v;
}

// Takes any 64-bit value; used for employee and supervisor numbers.
int64_t to_int(const std::string& s, const std::string& what) {
    return to_int(s, what, INT64_MIN, INT64_MAX);
}

// The range defaults to the 32-bit one, so the cast never changes the value.
int to_int32(const std::string& s, const std::string& what, int64_t min = INT32_MIN,
             int64_t max = INT32_MAX) {
    return static_cast<int>(to_int(s, what, min, max));
}

bool stdin_is_terminal() {
    return isatty(STDIN_FILENO) != 0;
}

// The prompt goes to stderr, and only on a terminal, so piped input and stdout stay free of it. A
// trailing CR is dropped for CRLF input. End of input throws a message naming the prompt, which
// main reports with exit 1.
std::string read_line(const std::string& prompt) {
    if (stdin_is_terminal()) std::cerr << prompt << std::flush;
    std::string line;
    if (!std::getline(std::cin, line)) throw std::runtime_error("no input for: " + prompt);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// Reads a password without showing it on a terminal.
std::string read_secret(const std::string& prompt) {
#ifndef _WIN32
    // Echo is switched off for one line and restored before the result is checked, so even end of
    // input leaves the terminal as it was; TCSAFLUSH also discards input typed ahead. Without a
    // terminal, and always on Windows, the password is read by read_line like any line.
    if (stdin_is_terminal()) {
        termios old{};
        tcgetattr(STDIN_FILENO, &old);
        termios quiet = old;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        std::cerr << prompt << std::flush;
        std::string line;
        bool got = static_cast<bool>(std::getline(std::cin, line));
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
        // The user's Enter was not echoed, so the next output would otherwise share the prompt's
        // line.
        std::cerr << "\n";
        if (!got) throw std::runtime_error("no password given");
        return line;
    }
#endif
    return read_line(prompt);
}

// Both reads happen before add_employee or set_password is called, so a mismatch throws and leaves
// the database untouched.
std::string ask_new_password() {
    std::string first = read_secret("Password: ");
    std::string second = read_secret("Password again: ");
    if (first != second) throw std::runtime_error("The two passwords differ; nothing was changed.");
    return first;
}

// NULL for null, integers in decimal, doubles through an ostringstream with its default six
// significant digits (3.14159265 prints as 3.14159), and texts unchanged.
std::string value_text(const labdb::Value& v) {
    if (labdb::is_null(v)) return "NULL";
    if (auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
    if (auto* d = std::get_if<double>(&v)) {
        std::ostringstream s;
        s << *d;
        return s.str();
    }
    return std::get<std::string>(v);
}

// Takes only --demo and no words.
int cmd_init(const std::string& db, const Args& a) {
    a.allow({"demo"}, 0);
    bool demo = a.flags.count("demo") > 0;
    labdb::Database::init(db, demo);
    std::cout << "Laboratory database ready: " << db << (demo ? " (demo data)" : "") << "\n";
    return 0;
}

int cmd_add_employee(const std::string& db, const Args& a) {
    a.allow({"emp-num", "first", "last", "lab", "func-group", "job-desc", "tuv-func", "supervisor",
             "admin"},
            0);
    labdb::admin::Employee e;
    // Values missing from the options are asked in this order: employee number, first name, last
    // name, then the password twice. The password comes last because ask_new_password is evaluated
    // as add_employee's argument after the fields are set, so piped input reads, for example,
    // 1234, Ann, Lee, then the password on two lines.
    e.emp_num = to_int(a.opt("emp-num") ? *a.opt("emp-num") : read_line("Employee number: "),
                       "the employee number");
    e.first_name = a.opt("first") ? *a.opt("first") : read_line("First name: ");
    e.last_name = a.opt("last") ? *a.opt("last") : read_line("Last name: ");
    // Lab, function group and job description are never asked; without their options they keep the
    // Employee defaults.
    if (a.opt("lab")) e.lab_code = *a.opt("lab");
    if (a.opt("func-group")) e.func_group = *a.opt("func-group");
    if (a.opt("job-desc")) e.job_desc = *a.opt("job-desc");
    e.tuv_func = a.opt("tuv-func") ? *a.opt("tuv-func") : "TECH";
    if (a.opt("supervisor"))
        e.supervisor_id = to_int(*a.opt("supervisor"), "the supervisor number");
    e.is_admin = a.flags.count("admin") > 0;
    labdb::admin::add_employee(db, e, ask_new_password());
    std::cout << "Employee " << e.emp_num << " added.\n";
    return 0;
}

int cmd_set_password(const std::string& db, const Args& a) {
    // Exactly one word, the employee number; no options.
    a.allow({}, 1);
    if (a.words.size() != 1) throw UsageError("set-password needs the employee number");
    int64_t emp = to_int(a.words[0], "the employee number");
    labdb::admin::set_password(db, emp, ask_new_password());
    std::cout << "Password of employee " << emp << " changed.\n";
    return 0;
}

int cmd_disable(const std::string& db, const Args& a) {
    a.allow({}, 1);
    if (a.words.size() != 1) throw UsageError("disable-employee needs the employee number");
    int64_t emp = to_int(a.words[0], "the employee number");
    labdb::admin::disable_employee(db, emp);
    std::cout << "Employee " << emp << " is dismissed and can no longer log in.\n";
    return 0;
}

int cmd_list_employees(const std::string& db, const Args& a) {
    a.allow({}, 0);
    // Columns are padded with setw; a value longer than its width is printed whole and pushes the
    // rest of the row right. Flags come last, unpadded.
    std::cout << std::left << std::setw(8) << "EMP_NUM" << std::setw(24) << "NAME" << std::setw(8)
              << "LAB" << std::setw(8) << "GROUP" << std::setw(24) << "JOB" << std::setw(12)
              << "FUNCTION" << std::setw(11) << "SUPERVISOR"
              << "FLAGS\n";
    for (const auto& e : labdb::admin::list_employees(db)) {
        std::string flags =
            std::string(e.is_admin ? "admin " : "") + (e.dismissed ? "dismissed" : "");
        std::cout << std::setw(8) << e.emp_num << std::setw(24)
                  << (e.first_name + " " + e.last_name) << std::setw(8) << e.lab_code
                  << std::setw(8) << e.func_group << std::setw(24) << e.job_desc << std::setw(12)
                  << e.tuv_func << std::setw(11)
                  << (e.supervisor_id ? std::to_string(*e.supervisor_id) : "") << flags << "\n";
    }
    return 0;
}

int cmd_racks(const std::string& db, const Args& a) {
    a.allow({}, 0);
    std::cout << std::left << std::setw(12) << "RACK" << std::setw(8) << "ID" << std::setw(10)
              << "GROUP" << std::setw(8) << "LAB" << std::setw(11) << "POSITIONS" << std::setw(7)
              << "READY" << std::setw(13) << "STATUS"
              << "HOLDER\n";
    for (const auto& r : labdb::admin::list_racks(db)) {
        // Left empty when the rack is not held; otherwise the employee number and station.
        std::string holder = r.holder_emp
                                 ? std::to_string(*r.holder_emp) + " at " + r.holder_station
                                 : std::string();
        std::cout << std::setw(12) << r.rack_desc << std::setw(8) << r.rack_id << std::setw(10)
                  << r.test_group << std::setw(8) << r.lab_code << std::setw(11) << r.positions
                  << std::setw(7) << r.ready << std::setw(13) << r.status << holder << "\n";
    }
    return 0;
}

int cmd_results(const std::string& db, const Args& a) {
    a.allow({}, 1);
    if (a.words.size() != 1) throw UsageError("results needs the rack description");
    // Fetched before the header is printed, so an error leaves no header behind; an empty result
    // still prints the header and then the note below.
    auto rows = labdb::admin::rack_results(db, a.words[0]);
    std::cout << std::left << std::setw(5) << "POS" << std::setw(10) << "WORK_ORD" << std::setw(9)
              << "LAB_ID" << std::setw(5) << "RUN" << std::setw(9) << "STATUS" << std::setw(9)
              << "EMP_NUM" << std::setw(25) << "SAVED"
              << "RESULT\n";
    for (const auto& r : rows)
        std::cout << std::setw(5) << r.position << std::setw(10) << r.work_order_no << std::setw(9)
                  << r.lab_id << std::setw(5) << r.run_no << std::setw(9) << r.status
                  << std::setw(9) << (r.emp_num ? std::to_string(*r.emp_num) : "") << std::setw(25)
                  << r.saved_at << r.result << "\n";
    if (rows.empty()) std::cout << "(no saved results)\n";
    return 0;
}

int cmd_release(const std::string& db, const Args& a) {
    a.allow({}, 1);
    if (a.words.size() != 1) throw UsageError("release needs the rack description");
    // Both cases exit 0; only the message tells whether the rack was held.
    bool was_held = labdb::admin::release_rack(db, a.words[0]);
    std::cout << "Rack " << a.words[0] << (was_held ? " released.\n" : " was not held.\n");
    return 0;
}

int cmd_add_rack(const std::string& db, const Args& a) {
    a.allow({"test-group", "lab", "samples", "priority"}, 1);
    if (a.words.size() != 1 || !a.opt("test-group"))
        throw UsageError("add-rack needs the rack description and --test-group");
    labdb::admin::NewRack r;
    r.rack_desc = a.words[0];
    r.test_group = *a.opt("test-group");
    if (a.opt("lab")) r.lab_code = *a.opt("lab");
    // Limited to 1 to 200 samples; options not given leave the NewRack defaults.
    if (a.opt("samples")) r.samples = to_int32(*a.opt("samples"), "--samples", 1, 200);
    if (a.opt("priority")) r.priority = *a.opt("priority");
    int64_t id = labdb::admin::add_rack(db, r);
    std::cout << "Rack " << r.rack_desc << " added with id " << id << ".\n";
    return 0;
}

int cmd_fault(const std::string& db, const Args& a) {
    // The subcommand is words[0] and counts toward allow()'s word limit: 1 for list and clear, and
    // 3 for add (subcommand, PATTERN, KIND).
    if (a.words.empty()) throw UsageError("fault needs add, list or clear");
    const std::string& sub = a.words[0];
    if (sub == "clear") {
        a.allow({}, 1);
        labdb::clear_faults(db);
        std::cout << "Fault rules removed.\n";
        return 0;
    }
    if (sub == "list") {
        a.allow({}, 1);
        // One tab-separated line per rule; nothing is printed when there are none.
        for (const auto& f : labdb::list_faults(db))
            std::cout << labdb::to_string(f.kind) << "\tpattern='" << f.pattern
                      << "'\tnumber=" << f.number << "\tmessage='" << f.message
                      << "'\tdelay=" << f.delay_ms << "ms\tremaining=" << f.remaining << "\n";
        return 0;
    }
    if (sub != "add") throw UsageError("fault needs add, list or clear");
    a.allow({"number", "message", "delay", "count"}, 3);
    if (a.words.size() != 3) throw UsageError("fault add needs PATTERN and KIND");
    labdb::FaultRule r;
    r.pattern = a.words[1];
    try {
        // An unknown KIND becomes a usage error, so it exits with 2 and shows the kinds in the
        // usage text.
        r.kind = labdb::parse_fault_kind(a.words[2]);
    } catch (const std::invalid_argument& e) {
        throw UsageError(e.what());
    }
    // --number takes any 32-bit value, and --delay must be at least 0.
    if (a.opt("number")) r.number = to_int32(*a.opt("number"), "--number");
    if (a.opt("message")) r.message = *a.opt("message");
    if (a.opt("delay")) r.delay_ms = to_int32(*a.opt("delay"), "--delay", 0);
    if (a.opt("count")) {
        // At least -1, where -1 means forever; 0 passes this range check and is refused just
        // below.
        r.remaining = to_int32(*a.opt("count"), "--count", -1);
        // A rule that may apply 0 times would be listed nowhere and never act.
        if (r.remaining == 0)
            throw UsageError("--count must be -1 (forever) or 1 or more, not '0'");
    }
    labdb::add_fault(db, r);
    std::cout << "Fault rule added.\n";
    return 0;
}

int cmd_exec(const std::string& db, const Args& a) {
    // The statement must arrive as one argument. --timeout defaults to 20, must be at least 0, and
    // is passed to execute as it is.
    a.allow({"timeout"}, 1);
    if (a.words.size() != 1) throw UsageError("exec needs one statement (quote it)");
    int timeout = a.opt("timeout") ? to_int32(*a.opt("timeout"), "--timeout", 0) : 20;
    auto conn = labdb::Database::open(db);
    labdb::Outcome o = conn->execute(a.words[0], timeout);
    // Error entries go to stderr; a result set goes to stdout as a tab-separated header, its rows
    // and a row count.
    for (const auto& e : o.errors)
        std::cerr << "Error[" << e.number << "] " << e.sqlstate << " " << e.description << "\n";
    if (o.rows) {
        for (size_t i = 0; i < o.rows->columns.size(); ++i)
            std::cout << (i ? "\t" : "") << o.rows->columns[i];
        std::cout << "\n";
        for (const auto& row : o.rows->rows) {
            for (size_t i = 0; i < row.size(); ++i)
                std::cout << (i ? "\t" : "") << value_text(row[i]);
            std::cout << "\n";
        }
        std::cout << "(" << o.rows->rows.size() << " rows)\n";
    }
    // The exit code follows o.ok, so a failed call returns 1 even when rows were printed.
    return o.ok ? 0 : 1;
}

}  // namespace

// The database file comes from LABDB_DB, which --db overrides. Only --db and the help words are
// read before the command, so a --db after the command reaches Args and is refused as an unknown
// option. A missing command is reported before a missing file.
int main(int argc, char** argv) {
    try {
        std::string db;
        if (const char* env = std::getenv("LABDB_DB")) db = env;
        int i = 1;
        while (i < argc) {
            std::string w = argv[i];
            if (w == "--db") {
                if (i + 1 >= argc) throw UsageError("--db needs a file");
                db = argv[i + 1];
                i += 2;
            } else if (w == "-h" || w == "--help" || w == "help") {
                std::cout << kUsage;
                return 0;
            } else {
                break;
            }
        }
        if (i >= argc) throw UsageError("no command given");
        if (db.empty()) throw UsageError("no database file given (--db FILE)");
        std::string command = argv[i];
        // demo and admin are the only flags of any command; every other --name takes a value.
        Args a = Args::parse(argc, argv, i + 1, {"demo", "admin"});
        if (command == "init") return cmd_init(db, a);
        if (command == "add-employee") return cmd_add_employee(db, a);
        if (command == "set-password") return cmd_set_password(db, a);
        if (command == "disable-employee") return cmd_disable(db, a);
        if (command == "list-employees") return cmd_list_employees(db, a);
        if (command == "racks") return cmd_racks(db, a);
        if (command == "results") return cmd_results(db, a);
        if (command == "release") return cmd_release(db, a);
        if (command == "add-rack") return cmd_add_rack(db, a);
        if (command == "fault") return cmd_fault(db, a);
        if (command == "exec") return cmd_exec(db, a);
        throw UsageError("unknown command '" + command + "'");
    } catch (const UsageError& e) {
        std::cerr << "labdb: " << e.what() << "\n\n" << kUsage;
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "labdb: " << e.what() << "\n";
        return 1;
    }
}
