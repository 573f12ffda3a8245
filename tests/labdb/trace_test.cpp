// The statement trace: one line per statement with its outcome, passwords masked, and several
// processes appending to one file without mixing their lines.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "../../labdb/src/trace.h"
#include "labdb_test_support.h"

namespace labdb::testing {
namespace {

// Checks the statement trace a database writes when it is opened with a trace path or with
// LABDB_TRACE set. read_lines and fields split the trace file into lines and then into
// tab-separated fields. A traced line has six fields: a 23-character timestamp, "pid=" with the
// process id, ok or failed, an error number or a dash, a duration ending in s, and the statement.
// In the statement, newline, tab and backslash are escaped. The tests cover outcomes and escaping,
// password masking through trace::mask_secrets, which trace path wins, and forked processes
// appending to one file.
std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// std::getline yields no empty last field for a trailing tab, so a line ending in a tab counts one
// field short.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream ss(line);
    for (std::string f; std::getline(ss, f, '\t');) out.push_back(f);
    return out;
}

class TraceTest : public DemoDbTest {
  protected:
    // Built after the base fixture, so dir_ already exists when the path is taken.
    std::string trace_ = dir_.file("trace.log");
    // Opens the same demo database as the fixture, with only the trace path set.
    std::unique_ptr<Database> traced() {
        Options o;
        o.trace_path = trace_;
        return Database::open(path_, o);
    }
};

TEST_F(TraceTest, OneLinePerStatementWithOutcome) {
    auto db = traced();
    db->execute("select * from sop.dbo.documents (nolock) where charindex('PQ;', Test_Group) > 0",
                20);
    // Text that does not parse still gets a trace line, with failed and its error number.
    db->execute("garbage", 20);
    // This call runs (ok) yet leaves a message numbered 50000, and the trace records that number
    // while still saying ok.
    db->execute(
        "exec Lab.dbo.tgrp_PQ_upd @labnumber = '99', @labcode = 'VELTRA', @pq = '1', @empnum = "
        "1001",
        20);
    // The newline, tab and backslash inside must come out escaped so that the entry stays one line
    // with six fields.
    db->execute("select *\nfrom sop.dbo.documents\twhere DOC_ID = 'a\\b'", 20);
    auto lines = read_lines(trace_);
    ASSERT_EQ(lines.size(), 4u);
    auto f0 = fields(lines[0]);
    ASSERT_EQ(f0.size(), 6u) << lines[0];
    EXPECT_EQ(f0[0].size(), 23u);  // yyyy-mm-dd hh:mm:ss.fff
    EXPECT_EQ(f0[1], "pid=" + std::to_string(getpid()));
    EXPECT_EQ(f0[2], "ok");
    // A dash stands for no error number.
    EXPECT_EQ(f0[3], "-");
    EXPECT_EQ(f0[4].back(), 's');
    EXPECT_EQ(f0[5],
              "select * from sop.dbo.documents (nolock) where charindex('PQ;', Test_Group) > 0");
    auto f1 = fields(lines[1]);
    EXPECT_EQ(f1[2], "failed");
    EXPECT_EQ(f1[3], "102");
    auto f2 = fields(lines[2]);
    EXPECT_EQ(f2[2], "ok");
    EXPECT_EQ(f2[3], "50000");
    auto f3 = fields(lines[3]);
    ASSERT_EQ(f3.size(), 6u);
    // Each newline and tab becomes a backslash and a letter, and the single backslash becomes two.
    EXPECT_EQ(f3[5], "select *\\nfrom sop.dbo.documents\\twhere DOC_ID = 'a\\\\b'");
}

TEST_F(TraceTest, PasswordsNeverReachTheTrace) {
    auto db = traced();
    // The same password in quoted, doubled-quote, N-prefixed, upper-case, unterminated,
    // positional, unquoted and commented forms; every one of them must be masked.
    const std::
        string
            statements
                [] =
                    {
                        "exec lab.dbo.validate_password @source = 'Tuv', @UserPassword = "
                        "'pq-demo-1', @labcode = 'VELTRA'",
                        "exec lab.dbo.validate_password @source = 'Tuv', @UserPassword = 'it''s "
                        "pq-demo-1', @labcode = 'VELTRA'",
                        "exec lab.dbo.validate_password @source = 'Tuv', "
                        "@USERPASSWORD=N'pq-demo-1', @labcode = 'VELTRA'",
                        "exec lab.dbo.validate_password @source = 'Tuv', @UserPassword = "
                        "'pq-demo-1",  // unterminated
                        "exec lab.dbo.validate_password 'Tuv', 'pq-demo-1', 'VELTRA'",
                        "lab.dbo.validate_password 'Tuv',pq-demo-1,'VELTRA'",
                        "exec lab.dbo.validate_password @labcode = 'VELTRA', @UserPassword = "
                        "pq-demo-1",
                        "exec lab.dbo.validate_password @source = 'Tuv', @UserPassword /**/ = "
                        "'pq-demo-1', @labcode = 'VELTRA'",
                    };
    for (const auto& s : statements) db->execute(s, 20);
    auto lines = read_lines(trace_);
    // One line per statement, the unparsable ones included.
    ASSERT_EQ(lines.size(), std::size(statements));
    for (const auto& line : lines) {
        SCOPED_TRACE(line);
        EXPECT_EQ(line.find("pq-demo-1"), std::string::npos);
        // Not even a fragment of the password may remain.
        EXPECT_EQ(line.find("demo"), std::string::npos);
        EXPECT_NE(line.find("****"), std::string::npos);
    }
    // What is not secret stays readable.
    EXPECT_NE(lines[0].find("@labcode = 'VELTRA'"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("@UserPassword = '****'"), std::string::npos) << lines[0];
}

// Calls mask_secrets directly, without a database, so each expected trace text can be compared
// exactly.
TEST(MaskSecrets, TheArgumentBoundToThePasswordParameterIsMaskedWhateverTheTextAroundIt) {
    const struct {
        std::string sql, traced;
    } cases[] = {
        // A comment between the name and "=", or a line comment there: still that argument.
        {"exec lab.dbo.validate_password @source = 'Tuv', @UserPassword /**/ = 'secret', @labcode "
         "= 'VELTRA'",
         "exec lab.dbo.validate_password @source = 'Tuv', @UserPassword /**/ = '****', @labcode "
         "= 'VELTRA'"},
        {"exec lab.dbo.validate_password @UserPassword -- typed\n = N'sec''ret', @labcode = 'V'",
         "exec lab.dbo.validate_password @UserPassword -- typed\n = '****', @labcode = 'V'"},
        {"exec lab.dbo.validate_password @labcode='VELTRA', @USERPASSWORD=secret",
         "exec lab.dbo.validate_password @labcode='VELTRA', @USERPASSWORD=****"},
        // By place: the second argument is the password.
        {"exec lab.dbo.validate_password 'Tuv', 'secret', 'VELTRA'",
         "exec lab.dbo.validate_password 'Tuv', '****', 'VELTRA'"},
        {"exec lab.dbo.validate_password 'secret'", "exec lab.dbo.validate_password 'secret'"},
        // Text that only mentions the procedure or the parameter is left as it is.
        {"exec Lab.dbo.labtrack_inserttest @labnumber = '7', @labcode = 'VELTRA', @testgrp = "
         "'PQ', @comments = 'Redo by Validate_Password Smith, @UserPassword = x'",
         "exec Lab.dbo.labtrack_inserttest @labnumber = '7', @labcode = 'VELTRA', @testgrp = "
         "'PQ', @comments = 'Redo by Validate_Password Smith, @UserPassword = x'"},
        {"select * from sop.dbo.documents where DOC_ID = 'validate_password ''a'', ''b'''",
         "select * from sop.dbo.documents where DOC_ID = 'validate_password ''a'', ''b'''"},
        {"exec lab.dbo.validate_password /* @UserPassword = 'x' */ @labcode = 'VELTRA'",
         "exec lab.dbo.validate_password /* @UserPassword = 'x' */ @labcode = 'VELTRA'"},
        // What binds to no parameter cannot be told apart from a password.
        {"exec lab.dbo.validate_password @source = 'Tuv', @UserPasword = 'secret'",
         "exec lab.dbo.validate_password @source = 'Tuv', @UserPasword = '****'"},
        {"exec lab.dbo.validate_password 'Tuv', 'secret', 'VELTRA', 'more'",
         "exec lab.dbo.validate_password 'Tuv', '****', 'VELTRA', '****'"},
        {"exec lab.dbo.no_such_check 'Tuv', @pw = 12",
         "exec lab.dbo.no_such_check '****', @pw = ****"},
        {"exec lab.xyz.validate_password 'Tuv', 'secret'",
         "exec lab.xyz.validate_password '****', '****'"},
        // Statements that do not parse: read as far as their tokens go.
        {"exec lab.dbo.validate_password @source = 'Tuv', @UserPassword = 'secret",
         "exec lab.dbo.validate_password @source = 'Tuv', @UserPassword = ****"},
        {"exec lab.dbo.validate_password @UserPassword = 'secret' /* open",
         "exec lab.dbo.validate_password @UserPassword = ****"},
        {"lab.dbo.validate_password 'Tuv',pq-demo-1,'VELTRA'",
         "lab.dbo.validate_password 'Tuv',****,'VELTRA'"},
        {"exec lab.dbo.validate_password @labcode = 'VELTRA', @UserPassword = pq-demo-1",
         "exec lab.dbo.validate_password @labcode = 'VELTRA', @UserPassword = ****"},
        {"exec lab.dbo.[validate_password 'secret'", "exec lab.dbo.****"},
        {"exce lab.dbo.validate_password 'Tuv', 'secret'",
         "exce lab.dbo.validate_password '****', '****'"},
        {std::string("exec lab.dbo.validate_password 'Tuv', 'sec\0ret'", 47),
         "exec lab.dbo.validate_password 'Tuv', ****"},
    };
    // Every case is checked even after one fails, and the input is printed beside the mismatch.
    for (const auto& c : cases) EXPECT_EQ(trace::mask_secrets(c.sql), c.traced) << c.sql;
}

TEST_F(TraceTest, EnvironmentVariableNamesTheTraceFile) {
    std::string env_trace = dir_.file("env-trace.log");
    // The variable is read when the database is opened. It is unset again before the statement
    // runs, yet the line still lands in this file.
    setenv("LABDB_TRACE", env_trace.c_str(), 1);
    auto db = Database::open(path_);
    unsetenv("LABDB_TRACE");
    db->execute("garbage", 20);
    EXPECT_EQ(read_lines(env_trace).size(), 1u);
    // An explicit trace path wins over the environment.
    setenv("LABDB_TRACE", env_trace.c_str(), 1);
    auto explicit_db = traced();
    unsetenv("LABDB_TRACE");
    explicit_db->execute("garbage", 20);
    // With an explicit path set, the environment file gets no new line and the explicit file gets
    // exactly one.
    EXPECT_EQ(read_lines(env_trace).size(), 1u);
    EXPECT_EQ(read_lines(trace_).size(), 1u);
}

TEST_F(TraceTest, ProcessesAppendWholeLines) {
    // Padding of 200, 400, 600 and 800 characters makes lines long enough that writes from several
    // processes could interleave if a line were not written whole.
    constexpr int kChildren = 4, kStatements = 40;
    std::vector<pid_t> pids;
    for (int c = 0; c < kChildren; ++c) {
        pid_t pid = fork();
        // Checked before branching, so a failed fork stops the parent instead of running child
        // code.
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int failures = 0;
            try {
                Options o;
                o.trace_path = trace_;
                auto db = Database::open(path_, o);
                // Each child pads its statements differently, so lines from different children
                // differ in length.
                std::string padding(200 * (c + 1), 'x');
                for (int i = 0; i < kStatements; ++i)
                    if (!db->execute("select DOC_ID from sop.dbo.documents where DOC_ID = '" +
                                         padding + "'",
                                     20)
                             .ok)
                        ++failures;
            } catch (...) {
                // Any exception in the child counts as a failure and is reported through the exit
                // code.
                failures = 1;
            }
            // _exit skips atexit handlers and static destructors, so the child does not run the
            // parent's test framework shutdown.
            _exit(failures == 0 ? 0 : 1);
        }
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A child that crashed or saw any failed statement fails here.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto lines = read_lines(trace_);
    // 4 children times 40 statements gives 160 lines; a lost or split line changes the count.
    ASSERT_EQ(lines.size(), static_cast<size_t>(kChildren * kStatements));
    for (const auto& line : lines) {
        auto f = fields(line);
        ASSERT_EQ(f.size(), 6u) << line;
        EXPECT_EQ(f[2], "ok");
        // Each line must begin its statement field with the statement text and end it with the
        // closing quote. A line cut short or merged with another would break one of these checks
        // or the field count.
        EXPECT_EQ(f[5].rfind("select DOC_ID from", 0), 0u);
        EXPECT_EQ(f[5].back(), '\'');
    }
}

}  // namespace
}  // namespace labdb::testing
