// Several station processes on one database file: rack acquisition stays exclusive, and a call
// that waits for a lock longer than its command time-out ends as a time-out entry.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>

#include "../../labdb/src/sqlite_util.h"
#include "labdb_test_support.h"

namespace labdb::testing {
namespace {

class ConcurrencyTest : public DemoDbTest {};

// Children start together (they wait for the parent to close a pipe) and race for the same racks.
TEST_F(ConcurrencyTest, ProcessesRacingForRacksNeverShareOne) {
    const int employees[] = {1001, 1002, 1003, 1005};
    constexpr int kRounds = 40;
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> pids;
    for (int emp : employees) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(gate[1]);
            char c;
            (void)read(gate[0], &c, 1);  // returns at EOF, when the parent closes its end
            int bad = 0;
            try {
                auto db = Database::open(path_);
                for (int round = 0; round < kRounds; ++round) {
                    int rack = 1 + round % 2;  // PQ-0101 and PQ-0102
                    std::string call =
                        "exec labrack.dbo.rack_acquisition_upd @rack_id = " + std::to_string(rack) +
                        ", @emp_num = " + std::to_string(emp) + ", @station = 'JXR', @action = ";
                    Outcome got = db->execute(call + "'GET'", 20);
                    if (!got.ok || !got.rows || got.rows->rows.size() != 1) {
                        ++bad;
                        continue;
                    }
                    if (std::get<int64_t>(got.rows->rows[0][0]) != 0)
                        continue;  // someone else has it
                    // While holding it, every reader sees this process as the holder.
                    Outcome seen =
                        db->execute("select CURR_USER from labrack.dbo.racks where RACK_ID = " +
                                        std::to_string(rack),
                                    20);
                    if (!seen.ok || std::get<int64_t>(seen.rows->rows[0][0]) != emp) ++bad;
                    Outcome put = db->execute(call + "'PUT'", 20);
                    if (!put.ok || std::get<int64_t>(put.rows->rows[0][0]) != 0) ++bad;
                }
            } catch (...) {
                bad = 1000;
            }
            _exit(bad == 0 ? 0 : 1);
        }
        pids.push_back(pid);
    }
    close(gate[0]);
    close(gate[1]);
    for (pid_t pid : pids) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Replaying the acquisition log in commit order: a successful GET always finds the rack free
    // or held by the same caller, and only the holder's PUT succeeds.
    Outcome log =
        run("select RACK_ID, ACTION, EMP_NUM, OUTCOME from labrack.dbo.rack_log order by LOG_ID");
    ASSERT_TRUE(log.ok) << describe(log);
    std::map<int64_t, int64_t> holder;
    size_t gets = 0, refusals = 0;
    for (const auto& row : log.rows->rows) {
        int64_t rack = std::get<int64_t>(row[0]);
        const std::string& action = std::get<std::string>(row[1]);
        int64_t emp = std::get<int64_t>(row[2]);
        int64_t outcome = std::get<int64_t>(row[3]);
        if (outcome != 0) {
            ++refusals;
            EXPECT_NE(holder[rack], 0) << "refused while the rack was free";
            continue;
        }
        if (action == "GET") {
            ++gets;
            EXPECT_TRUE(holder[rack] == 0 || holder[rack] == emp) << "two holders of rack " << rack;
            holder[rack] = emp;
        } else {
            EXPECT_EQ(holder[rack], emp);
            holder[rack] = 0;
        }
    }
    EXPECT_EQ(log.rows->rows.size(), gets * 2 + refusals);
    EXPECT_GT(gets, 0u);
    EXPECT_TRUE(holder[1] == 0 && holder[2] == 0);
}

TEST_F(ConcurrencyTest, LockWaitBeyondTheCommandTimeoutIsATimeout) {
    sql::Connection blocker(path_, false);
    blocker.exec("BEGIN IMMEDIATE");
    auto t0 = std::chrono::steady_clock::now();
    Outcome o = run(
        "exec labrack.dbo.rack_acquisition_upd @rack_id = 1, @emp_num = 1001, @station = 'JXR', "
        "@action = 'GET'",
        1);
    auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_FALSE(o.ok);
    ASSERT_EQ(o.errors.size(), 1u) << describe(o);
    EXPECT_EQ(o.errors[0].number, kTimeoutNumber);
    EXPECT_EQ(o.errors[0].sqlstate, "HYT00");
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LT(waited, std::chrono::seconds(5));
    // Reading is not blocked by the writer.
    EXPECT_TRUE(
        run("exec labrack.dbo.outstanding_rackTests @rack_desc = 'PQ-0101', @test_group = 'PQ'", 1)
            .ok);
    blocker.exec("ROLLBACK");
    Outcome after = run(
        "exec labrack.dbo.rack_acquisition_upd @rack_id = 1, @emp_num = 1001, @station = 'JXR', "
        "@action = 'GET'",
        1);
    EXPECT_EQ(int_of(cell(after, 0, "ERROR")), 0);
}

TEST_F(ConcurrencyTest, BusyTimeoutOptionBoundsTheWaitToo) {
    sql::Connection blocker(path_, false);
    blocker.exec("BEGIN IMMEDIATE");
    Options quick;
    quick.busy_timeout_ms = 200;
    auto db = connect(quick);
    auto t0 = std::chrono::steady_clock::now();
    Outcome o = db->execute("update lab.dbo.testgroup_kf set weight = '1' where lab_id = 0", 30);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
    ASSERT_FALSE(o.errors.empty());
    EXPECT_EQ(o.errors[0].number, kTimeoutNumber);
    blocker.exec("ROLLBACK");
}

}  // namespace
}  // namespace labdb::testing
