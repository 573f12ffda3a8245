// The labdb tool as an administrator runs it: commands, passwords read from standard input when
// there is no terminal, exit codes and messages.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "labdb/faults.h"
#include "labdb_test_support.h"

namespace labdb::testing {
namespace {

namespace fs = std::filesystem;

// Drives the labdb command-line tool as a child process and checks its exit codes and printed
// text. The binary is looked for next to the running test executable through /proc/self/exe, so
// this only works on Linux. ToolTest::tool writes the given input to a file and runs the tool
// through the shell with that file as standard input and both output streams merged into a second
// file. It returns the exit code with the captured text. The tests show 0 for success, 1 when the
// command fails on the data and 2 for a usage error. logins opens the database directly to see
// whether a password is accepted, independent of the tool.
std::string tool_path() {
    return (fs::read_symlink("/proc/self/exe").parent_path() / "labdb").string();
}

struct ToolRun {
    // Stays -1 when the tool did not exit normally, for example when a signal killed it, so no
    // expected code can match by accident.
    int code = -1;
    std::string output;
};

class ToolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Skipping rather than failing lets the suite run in builds that leave the tool out.
        if (!fs::exists(tool_path())) GTEST_SKIP() << "labdb tool not built next to the tests";
        // Only a path; the file does not exist until an init command creates it, which is what the
        // "does not exist" check relies on.
        db_ = dir_.file("lab.sqlite");
    }
    ToolRun tool(const std::string& args, const std::string& input = "") {
        std::string in = dir_.file("stdin.txt"), out = dir_.file("out.txt");
        // The temporary stream is closed at the end of this statement, so the input is flushed
        // before the shell reads it. Empty input gives the tool an immediate end of file.
        std::ofstream(in) << input;
        std::string cmd;
        // Only the tool path and the redirect files are quoted; args is passed raw, so the shell
        // splits it and honours quotes written inside it, such as 'Register closed'.
        cmd.append("'").append(tool_path()).append("' ").append(args);
        cmd.append(" < '").append(in).append("' > '").append(out).append("' 2>&1");
        // The redirects mean the tool never sees a terminal on standard input, which is how it is
        // made to read passwords from the piped lines.
        int status = std::system(cmd.c_str());
        ToolRun r;
        // WEXITSTATUS is only meaningful after a normal exit, hence the WIFEXITED check first.
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream o(out);
        std::stringstream ss;
        ss << o.rdbuf();
        r.output = ss.str();
        return r;
    }
    // The trailing blank lets a command be appended directly after it.
    std::string db() const { return "--db '" + db_ + "' "; }
    // The tests read 1 row as an accepted password and 0 as a refused one.
    size_t logins(const std::string& password) {
        auto conn = Database::open(db_);
        return row_count(
            conn->execute("exec lab.dbo.validate_password @source = 'Tuv', @UserPassword = '" +
                              password + "', @labcode = 'VELTRA'",
                          20));
    }

    // Each tool call overwrites stdin.txt and out.txt here, so calls must not overlap.
    TempDir dir_;
    std::string db_;
};

TEST_F(ToolTest, InitDemoAndListings) {
    ToolRun init = tool(db() + "init --demo");
    ASSERT_EQ(init.code, 0) << init.output;
    ToolRun racks = tool(db() + "racks");
    EXPECT_EQ(racks.code, 0);
    EXPECT_NE(racks.output.find("PQ-0101"), std::string::npos) << racks.output;
    EXPECT_NE(racks.output.find("COMPLETE"), std::string::npos);
    ToolRun emps = tool(db() + "list-employees");
    EXPECT_NE(emps.output.find("Maria Lopez"), std::string::npos);
    EXPECT_NE(emps.output.find("dismissed"), std::string::npos);
    EXPECT_EQ(emps.output.find("argon2"), std::string::npos);  // no hashes shown
    ToolRun results = tool(db() + "results PQ-0101");
    EXPECT_EQ(results.code, 0);
    EXPECT_NE(results.output.find("PQ="), std::string::npos) << results.output;
    // An unknown rack is a failure on the data, code 1, not a usage error.
    EXPECT_EQ(tool(db() + "results NO-SUCH").code, 1);
}

TEST_F(ToolTest, AddEmployeeReadsThePasswordTwice) {
    ASSERT_EQ(tool(db() + "init").code, 0);
    // The two password lines differ, so nothing is added and the reason is printed.
    ToolRun mismatch =
        tool(db() + "add-employee --emp-num 1500 --first Kim --last Park", "one-pw\nother-pw\n");
    EXPECT_EQ(mismatch.code, 1);
    EXPECT_NE(mismatch.output.find("differ"), std::string::npos) << mismatch.output;
    // Missing fields are asked for, then the password twice.
    ToolRun added = tool(db() + "add-employee --admin", "1500\nKim\nPark\nkim-pw-1\nkim-pw-1\n");
    ASSERT_EQ(added.code, 0) << added.output;
    EXPECT_EQ(added.output.find("kim-pw-1"), std::string::npos);  // never echoed
    EXPECT_EQ(logins("kim-pw-1"), 1u);
    // A password on the command line is refused as a usage error, code 2, even with nothing on
    // standard input.
    ToolRun on_command_line = tool(db() + "add-employee --password kim-pw-2", "");
    EXPECT_EQ(on_command_line.code, 2);
    ToolRun changed = tool(db() + "set-password 1500", "kim-pw-3\nkim-pw-3\n");
    EXPECT_EQ(changed.code, 0) << changed.output;
    // After set-password the old password stops working and only the new one is accepted.
    EXPECT_EQ(logins("kim-pw-1"), 0u);
    EXPECT_EQ(logins("kim-pw-3"), 1u);
    EXPECT_EQ(tool(db() + "disable-employee 1500").code, 0);
    // A disabled employee can no longer log in with a password that worked just before.
    EXPECT_EQ(logins("kim-pw-3"), 0u);
    // An unknown employee number fails with 1; a non-numeric one is a usage error with 2.
    EXPECT_EQ(tool(db() + "disable-employee 4711").code, 1);
    EXPECT_EQ(tool(db() + "disable-employee abc").code, 2);
}

TEST_F(ToolTest, ReleaseAndAddRack) {
    ASSERT_EQ(tool(db() + "init --demo").code, 0);
    {
        // The rack is taken directly through the database so that the tool has a held rack to
        // release. The block closes this connection before the tool runs.
        auto conn = Database::open(db_);
        Outcome got = conn->execute(
            "exec labrack.dbo.rack_acquisition_upd @rack_id = 1, @emp_num = 1001, "
            "@station = 'JXR', @action = 'GET'",
            20);
        ASSERT_EQ(int_of(cell(got, 0, "ERROR")), 0);
    }
    // The rack listing shows who holds a rack as employee number, "at", and station.
    EXPECT_NE(tool(db() + "racks").output.find("1001 at JXR"), std::string::npos);
    ToolRun released = tool(db() + "release PQ-0101");
    EXPECT_EQ(released.code, 0);
    EXPECT_NE(released.output.find("released"), std::string::npos);
    // Releasing a rack nobody holds only prints a note; its exit code is not checked here.
    EXPECT_NE(tool(db() + "release PQ-0101").output.find("was not held"), std::string::npos);
    EXPECT_EQ(tool(db() + "release NOPE").code, 1);

    // The test group is given in lower case, yet the query below with 'PQ' still finds the three
    // new samples.
    ToolRun added = tool(db() + "add-rack PQ-0200 --test-group pq --samples 3 --priority RUSH");
    ASSERT_EQ(added.code, 0) << added.output;
    auto conn = Database::open(db_);
    Outcome rack = conn->execute(
        "exec labrack.dbo.outstanding_rackTests @rack_desc = 'PQ-0200', @test_group = 'PQ'", 20);
    ASSERT_EQ(row_count(rack), 3u);
    EXPECT_EQ(text_of(cell(rack, 0, "PRIORITY")), "RUSH");
    // A generated work order number is expected to be eight characters long.
    EXPECT_EQ(text_of(cell(rack, 0, "WORK_ORDER_NO")).size(), 8u);
    EXPECT_EQ(tool(db() + "add-rack PQ-0200 --test-group PQ").code, 1);  // name taken
    EXPECT_EQ(tool(db() + "add-rack PQ-0300").code, 2);                  // no test group
}

TEST_F(ToolTest, FaultCommandsAndUsage) {
    ASSERT_EQ(tool(db() + "init --demo").code, 0);
    // Count -1 is accepted here and is stored as remaining -1, as the range test below shows.
    EXPECT_EQ(
        tool(db() +
             "fault add documents error --number 50000 --message 'Register closed' --count -1")
            .code,
        0);
    ToolRun listed = tool(db() + "fault list");
    EXPECT_NE(listed.output.find("Register closed"), std::string::npos) << listed.output;
    // The fault rule makes this query fail with error number 50000, and the tool reports that as
    // exit code 1.
    ToolRun ex = tool(db() + "exec \"select * from sop.dbo.documents\"");
    EXPECT_EQ(ex.code, 1);
    EXPECT_NE(ex.output.find("Error[50000]"), std::string::npos) << ex.output;
    EXPECT_EQ(tool(db() + "fault clear").code, 0);
    // Reads the rules straight from the database file, not through the tool.
    EXPECT_TRUE(list_faults(db_).empty());
    ToolRun ok =
        tool(db() + "exec \"select DOC_ID from sop.dbo.documents where DOC_ID = 'LWI-PQ-001'\"");
    EXPECT_EQ(ok.code, 0);
    EXPECT_NE(ok.output.find("LWI-PQ-001"), std::string::npos);
    // An unknown fault kind is a usage error.
    EXPECT_EQ(tool(db() + "fault add x explode").code, 2);

    EXPECT_EQ(tool("racks").code, 2);  // no database
    EXPECT_EQ(tool(db() + "frobnicate").code, 2);
    ToolRun help = tool("--help");
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.output.find("add-employee"), std::string::npos);
    ToolRun missing = tool("--db '" + dir_.file("none.sqlite") + "' racks");
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.output.find("does not exist"), std::string::npos);
}

TEST_F(ToolTest, NumbersOutsideTheirRangeAreRefusedWithAMessage) {
    ASSERT_EQ(tool(db() + "init --demo").code, 0);
    const size_t racks_before = tool(db() + "racks").output.size();
    // Several values only go wrong if they are cut to 32 bits. 4294967297 is 2^32+1 and would turn
    // into 1 samples. 4294967396 is 2^32+100 and 4294967316 is 2^32+20. 4294967295 would become
    // -1, the accepted count. 2147483648 is one past INT32_MAX.
    const struct {
        std::string args, option;
    } refused[] = {
        {"add-rack PQ-0900 --test-group PQ --samples 4294967297", "--samples"},
        {"add-rack PQ-0900 --test-group PQ --samples 201", "--samples"},
        {"add-rack PQ-0900 --test-group PQ --samples 0", "--samples"},
        {"add-rack PQ-0900 --test-group PQ --samples 99999999999999999999", "--samples"},
        {"fault add documents delay --delay 4294967396", "--delay"},
        {"fault add documents delay --delay -5", "--delay"},
        {"fault add documents error --count 4294967295", "--count"},
        {"fault add documents error --count -2", "--count"},
        {"fault add documents error --count 0", "--count"},
        {"fault add documents error --number 2147483648", "--number"},
        {"exec \"select 1\" --timeout 4294967316", "--timeout"},
    };
    for (const auto& c : refused) {
        ToolRun r = tool(db() + c.args);
        EXPECT_EQ(r.code, 2) << c.args << "\n" << r.output;
        // The message must name the option that was refused, not just report a failure.
        EXPECT_NE(r.output.find(c.option + " must be"), std::string::npos) << r.output;
    }
    // Refused commands must leave nothing behind: no fault rules and no new rack in the listing.
    EXPECT_TRUE(list_faults(db_).empty());
    EXPECT_EQ(tool(db() + "racks").output.size(), racks_before);

    // The ends of each range are taken as written.
    ASSERT_EQ(tool(db() + "fault add documents delay --delay 0 --count 1").code, 0);
    ASSERT_EQ(tool(db() + "fault add documents error --number -2147483648 --count -1").code, 0);
    auto rules = list_faults(db_);
    ASSERT_EQ(rules.size(), 2u);
    // Rules are listed in the order they were added, so index 0 is the delay rule and index 1 is
    // the error rule.
    EXPECT_EQ(rules[0].delay_ms, 0);
    EXPECT_EQ(rules[0].remaining, 1);
    EXPECT_EQ(rules[1].number, INT32_MIN);
    EXPECT_EQ(rules[1].remaining, -1);
    // 200 is the largest sample count accepted, one below the refused 201.
    ToolRun full = tool(db() + "add-rack PQ-0901 --test-group PQ --samples 200");
    EXPECT_EQ(full.code, 0) << full.output;
}

}  // namespace
}  // namespace labdb::testing
