// Rack procedures against the demo racks: loading positions, acquisition and release, priority
// buttons, outstanding racks, the rack of a sample and the per-group counts.
#include <set>

#include "labdb_test_support.h"

namespace labdb::testing {
namespace {

// Fixture over the demo database. Its helpers paste their arguments into quoted SQL text and pass
// it to run, so each one returns the whole Outcome for the test to inspect.
class RackTest : public DemoDbTest {
  protected:
    // Lists one rack's positions for one test group through outstanding_rackTests. The group
    // defaults to PQ, the group of most racks used in these tests.
    Outcome load(const std::string& desc, const std::string& group = "PQ") {
        return run("exec labrack.dbo.outstanding_rackTests @rack_desc = '" + desc +
                   "', @test_group = '" + group + "'");
    }
    // Gives -1 when no rack has this description, so a missing rack reaches the procedures as an
    // id that matches nothing instead of failing here.
    int64_t rack_id(const std::string& desc) {
        Outcome o = run("select RACK_ID from labrack.dbo.racks where RACK_DESC = '" + desc + "'");
        return row_count(o) ? int_of(cell(o, 0, "RACK_ID")) : -1;
    }
    // Calls rack_acquisition_upd, where GET takes the rack and PUT releases it. The single answer
    // row carries ERROR, CURR_USER, CURR_STATION and MESSAGE.
    Outcome acquire(int64_t rack, int emp, const std::string& station, const std::string& action) {
        return run("exec labrack.dbo.rack_acquisition_upd @rack_id = " + std::to_string(rack) +
                   ", @emp_num = " + std::to_string(emp) + ", @station = '" + station +
                   "', @action = '" + action + "'");
    }
    // Reads one column of every row as text, in row order, so a whole result compares with a
    // vector literal. An empty result gives an empty vector.
    std::vector<std::string> column_texts(const Outcome& o, const std::string& column) {
        std::vector<std::string> out;
        for (size_t i = 0; i < row_count(o); ++i) out.push_back(text_of(cell(o, i, column)));
        return out;
    }
};

TEST_F(RackTest, FullRackLoadsInPositionOrderWithEveryKindOfPosition) {
    Outcome o = load("PQ-0101");
    ASSERT_TRUE(o.ok) << describe(o);
    // Asserting the count first keeps the loop below from reading past the last row; positions
    // must run 1 to 20 with no gap.
    ASSERT_EQ(row_count(o), 20u);
    for (size_t i = 0; i < 20; ++i)
        EXPECT_EQ(int_of(cell(o, i, "POSITION")), static_cast<int64_t>(i + 1));
    // Rack-level columns repeat on every row, so row 0 is enough to show an unheld rack:
    // AVAILABLE, with null holder and station.
    EXPECT_EQ(text_of(cell(o, 0, "CURRENT_RACK_STATUS")), "AVAILABLE");
    EXPECT_TRUE(is_null(cell(o, 0, "CURR_USER")));
    EXPECT_TRUE(is_null(cell(o, 0, "CURR_STATION")));
    // One expected position, addressed by row index (position minus one), with the status,
    // priority and run number of its test.
    struct Expect {
        size_t index;
        const char* status;
        const char* priority;
        int64_t run;
    };
    // Indexes 11 and 12 show retests keeping run numbers 2 and 3. Indexes 13 and 17 show that
    // finished tests stay on the rack as DONE.
    const Expect expected[] = {
        {0, "READY", "NORMAL", 1},  {8, "READY", "RUSH", 1},      {9, "READY", "CRITICAL", 1},
        {10, "READY", "URGENT", 1}, {11, "READY", "RETEST", 2},   {12, "READY", "RETEST", 3},
        {13, "DONE", "NORMAL", 1},  {16, "PENDING", "NORMAL", 1}, {17, "DONE", "RETEST", 2}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.index);
        EXPECT_EQ(text_of(cell(o, e.index, "STATUS")), e.status);
        EXPECT_EQ(text_of(cell(o, e.index, "PRIORITY")), e.priority);
        EXPECT_EQ(int_of(cell(o, e.index, "RUN_NO")), e.run);
    }
    EXPECT_EQ(int_of(cell(o, 18, "DOPICTURE")), 1);
    EXPECT_EQ(int_of(cell(o, 0, "DOPICTURE")), 0);
    // PQ positions carry no desired weight; the KF rack in the next tests has 0.50.
    EXPECT_TRUE(is_null(cell(o, 0, "DESIRED_WEIGHT")));
    EXPECT_EQ(text_of(cell(o, 0, "WORK_ORDER_NO")), "07310001");
    EXPECT_EQ(text_of(cell(o, 0, "LAB_CODE")), "VELTRA");
    EXPECT_FALSE(text_of(cell(o, 0, "COMPONENT_CODE")).empty());
    EXPECT_EQ(text_of(cell(o, 0, "RECEIVED_DATETIME")).size(), 19u);  // yyyy-mm-dd hh:mm:ss
}

TEST_F(RackTest, GapsLargeRacksAndMisses) {
    // PQ-0103 returns only its occupied positions, so the result skips the empty slots between
    // them.
    EXPECT_EQ(column_texts(load("PQ-0103"), "POSITION"),
              (std::vector<std::string>{"3", "7", "12", "18"}));
    EXPECT_EQ(row_count(load("PQ-0102")), 25u);
    EXPECT_EQ(row_count(load("pq-0102  ")), 25u);  // case and trailing blanks do not matter
    // Both misses, an unknown rack and a known rack asked for under another group, must succeed
    // with an empty result.
    for (const auto& [desc, group] : std::vector<std::pair<std::string, std::string>>{
             {"NO-SUCH-RACK", "PQ"}, {"PQ-0101", "KF"}}) {
        Outcome o = load(desc, group);
        ASSERT_TRUE(o.ok);
        ASSERT_TRUE(o.rows.has_value());
        EXPECT_EQ(row_count(o), 0u);
        // An empty result still carries its column headers, so a caller can look up columns before
        // any row arrives.
        EXPECT_GE(column_index(*o.rows, "RACK_ID"), 0);
    }
}

// Of the 8 KF positions, weight_required = 1 with showWeighed = 0 keeps only positions 4 to 8, the
// ones still to weigh.
TEST_F(RackTest, WeighingStationSeesOnlyPositionsStillToWeigh) {
    Outcome all = load("KF-0401", "KF");
    EXPECT_EQ(row_count(all), 8u);
    // The desired weight comes back as text with two decimals.
    EXPECT_EQ(text_of(cell(all, 0, "DESIRED_WEIGHT")), "0.50");
    Outcome scale =
        run("exec labrack.dbo.outstanding_rackTests @rack_desc = 'KF-0401', @test_group = 'KF', "
            "@weight_required = 1, @showWeighed = 0 ");
    EXPECT_EQ(column_texts(scale, "POSITION"), (std::vector<std::string>{"4", "5", "6", "7", "8"}));
}

// Each step depends on the holder left by the step before. The final count of 8 log rows matches
// the eight acquisition calls in this test, refused ones included.
TEST_F(RackTest, AcquisitionGivesTheRackToOneHolderAtATime) {
    int64_t rack = rack_id("PQ-0101");
    Outcome got = acquire(rack, 1001, "JXR", "GET");
    ASSERT_EQ(int_of(cell(got, 0, "ERROR")), 0) << describe(got);
    EXPECT_EQ(int_of(cell(got, 0, "CURR_USER")), 1001);
    EXPECT_EQ(text_of(cell(got, 0, "CURR_STATION")), "JXR");
    // After the GET, loading the rack shows the holder on its rows and the status IN PROGRESS.
    Outcome loaded = load("PQ-0101");
    EXPECT_EQ(int_of(cell(loaded, 0, "CURR_USER")), 1001);
    EXPECT_EQ(text_of(cell(loaded, 0, "CURRENT_RACK_STATUS")), "IN PROGRESS");

    // Another technician at another station is refused and told who holds the rack.
    auto other_station = connect();
    // A second connection shows the holder from another session, not only from the one that took
    // the rack.
    Outcome refused = other_station->execute(
        "exec labrack.dbo.rack_acquisition_upd @rack_id = " + std::to_string(rack) +
            ", @emp_num = 1002, @station = 'JXR', @action = 'GET'",
        20);
    ASSERT_EQ(row_count(refused), 1u) << describe(refused);
    // ERROR 4 means the rack is held by someone else, and the row also names the current holder
    // and station.
    EXPECT_EQ(int_of(cell(refused, 0, "ERROR")), 4);
    EXPECT_EQ(int_of(cell(refused, 0, "CURR_USER")), 1001);
    EXPECT_EQ(text_of(cell(refused, 0, "CURR_STATION")), "JXR");
    EXPECT_EQ(text_of(cell(refused, 0, "MESSAGE")), "IN USE BY MARIA LOPEZ AT JXR");
    // The same technician at a differently named station is another holder.
    EXPECT_EQ(int_of(cell(acquire(rack, 1001, "SCALE", "GET"), 0, "ERROR")), 4);
    // The holder may get it again (a restarted station).
    EXPECT_EQ(int_of(cell(acquire(rack, 1001, "jxr", "GET"), 0, "ERROR")), 0);
    // Only the holder may release it.
    Outcome wrong_put = acquire(rack, 1002, "JXR", "PUT");
    // ERROR 5 answers a PUT from someone who is not the holder, and the next line shows the holder
    // unchanged.
    EXPECT_EQ(int_of(cell(wrong_put, 0, "ERROR")), 5);
    EXPECT_EQ(int_of(cell(load("PQ-0101"), 0, "CURR_USER")), 1001);
    Outcome put = acquire(rack, 1001, "JXR", "PUT");
    EXPECT_EQ(int_of(cell(put, 0, "ERROR")), 0);
    // A granted PUT answers ERROR 0 with the message RELEASED and clears the holder.
    EXPECT_EQ(text_of(cell(put, 0, "MESSAGE")), "RELEASED");
    EXPECT_TRUE(is_null(cell(load("PQ-0101"), 0, "CURR_USER")));
    // Released twice does no harm; then the other technician gets it.
    EXPECT_EQ(int_of(cell(acquire(rack, 1001, "JXR", "PUT"), 0, "ERROR")), 0);
    // Once the rack is released, employee 1002 can GET it.
    EXPECT_EQ(int_of(cell(acquire(rack, 1002, "JXR", "GET"), 0, "ERROR")), 0);
    // Every attempt is logged.
    Outcome log = run("select * from labrack.dbo.rack_log where RACK_ID = " + std::to_string(rack) +
                      " order by LOG_ID");
    // Eight rows, one for each acquisition call above, whether granted or refused.
    EXPECT_EQ(row_count(log), 8u);
}

// Each case makes exactly one check fail and expects one answer row. After the loop, PQ-0102 must
// still have no holder.
TEST_F(RackTest, AcquisitionRefusals) {
    int64_t rack = rack_id("PQ-0102");
    struct Case {
        int64_t rack;
        int emp;
        std::string station, action;
        int64_t error;
    };
    // Codes rise with the check that fails: 1 for the rack, 2 for the employee, 3 for the station,
    // 6 for the action. A station of blanks counts as no station.
    const Case cases[] = {
        {999999, 1001, "JXR", "GET", 1},  // no such rack
        {rack, 1004, "JXR", "GET", 2},    // dismissed
        {rack, -1, "JXR", "GET", 2},      // nobody logged in
        {rack, 4242, "JXR", "GET", 2},    // unknown employee
        {rack, 1001, "  ", "GET", 3},     // no station name
        {rack, 1001, "JXR", "TAKE", 6},   // unknown action
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.emp) + c.action);
        Outcome o = acquire(c.rack, c.emp, c.station, c.action);
        ASSERT_EQ(row_count(o), 1u) << describe(o);
        EXPECT_EQ(int_of(cell(o, 0, "ERROR")), c.error);
    }
    EXPECT_TRUE(is_null(cell(load("PQ-0102"), 0, "CURR_USER")));
    // A rack id that is not a number does not get an ERROR row. The whole call fails, with 8114 as
    // the engine error number the test expects.
    Outcome text_id =
        run("exec labrack.dbo.rack_acquisition_upd @rack_id = 'x1', @emp_num = 1001, "
            "@station = 'JXR', @action = 'GET'");
    EXPECT_FALSE(text_id.ok);
    ASSERT_FALSE(text_id.errors.empty());
    EXPECT_EQ(text_id.errors[0].number, 8114);
}

// get_rack_priority takes lab code, group and flags by position. It lists the priority words that
// the group's outstanding racks hold, here in the order RETEST, RUSH, URGENT, CRITICAL.
TEST_F(RackTest, PriorityWordsForWhichRacksAreOutstanding) {
    EXPECT_EQ(
        column_texts(run("labrack.dbo.get_rack_priority 'VELTRA' , 'PQ' , 0, 0, 0"), "PRIORITY"),
        (std::vector<std::string>{"RETEST", "RUSH", "URGENT", "CRITICAL"}));
    EXPECT_EQ(column_texts(run("labrack.dbo.get_rack_priority 'VELTRA' , 'PrtCount' , 0, 0, 0"),
                           "PRIORITY"),
              (std::vector<std::string>{"RETEST", "RUSH", "URGENT"}));
    EXPECT_EQ(
        column_texts(run("labrack.dbo.get_rack_priority 'NORDAL' , 'PQ' , 0, 0, 0"), "PRIORITY"),
        (std::vector<std::string>{"RUSH"}));
    // A group with nothing outstanding gives no rows.
    EXPECT_EQ(row_count(run("labrack.dbo.get_rack_priority 'VELTRA' , 'TBN' , 0, 0, 0")), 0u);
    // This call passes seven arguments instead of five, with the fifth set to 1, and for KF it
    // leaves only RUSH.
    EXPECT_EQ(column_texts(run("labrack.dbo.get_rack_priority 'VELTRA' , 'KF' , 0, 0, 1, 0 , 0"),
                           "PRIORITY"),
              (std::vector<std::string>{"RUSH"}));
}

TEST_F(RackTest, OutstandingRacksFollowTheFilters) {
    // Runs outstanding_racks for one lab code with the given parameter tail and returns the rack
    // descriptions in result order.
    auto racks = [&](const std::string& tail) {
        return column_texts(run("labrack.dbo.outstanding_racks  @lab_code = 'VELTRA' " + tail),
                            "RACK_DESC");
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(racks(", @test_group = 'PQ' , @priority = null"),
              (V{"PQ-0101", "PQ-0102", "PQ-0103", "PQ-0105"}));
    // Each priority filter keeps only some racks; PQ-0101 appears under CRITICAL, RUSH and RETEST,
    // matching the positions of every priority seen in the first test.
    EXPECT_EQ(racks(", @test_group = 'PQ' , @priority = 'CRITICAL'"), (V{"PQ-0101", "PQ-0105"}));
    EXPECT_EQ(racks(", @test_group = 'PQ' , @priority = 'RUSH'"), (V{"PQ-0101", "PQ-0102"}));
    EXPECT_EQ(racks(", @test_group = 'PQ' , @priority = 'RETEST'"), (V{"PQ-0101"}));
    // weight_required = 1 with isWeighed = 0 keeps only KF-0401, and the PQ group has no such
    // rack, so its list is empty.
    EXPECT_EQ(
        racks(", @test_group = 'KF' , @priority = null, @weight_required = 1, @isWeighed = 0 "),
        (V{"KF-0401"}));
    EXPECT_EQ(
        racks(", @test_group = 'PQ' , @priority = null, @weight_required = 1, @isWeighed = 0 "),
        V{});
    EXPECT_EQ(racks(", @priority = null").size(), 9u);  // every group; NORDAL's rack not among them
    // The first rack of the list is the one the rack screen starts with.
    Outcome o =
        run("labrack.dbo.outstanding_racks  @lab_code = 'VELTRA' , @test_group = 'PQ' , @priority "
            "= null");
    // The first row is PQ-0101 with 15 outstanding positions, the first term of the PQ count
    // checked in the last test.
    EXPECT_EQ(int_of(cell(o, 0, "RACK_ID")), rack_id("PQ-0101"));
    EXPECT_EQ(int_of(cell(o, 0, "OUTSTANDING")), 15);
}

TEST_F(RackTest, RackOfASample) {
    // Calls Get_RackSample for one lab number and group. The status is spliced in as SQL text, so
    // the default passes the quoted word READY and a caller may pass an unquoted null.
    auto find = [&](const std::string& number, const std::string& group,
                    const std::string& status = "'READY'") {
        return run("exec labrack.dbo.Get_RackSample  @lab_number = '" + number +
                   "', @lab_code = 'VELTRA', @lab_id = null, @test_group = '" + group +
                   "', @weight_required = 0, @showWeighed = 0, @status = " + status +
                   ", @test = 'n' ");
    };
    Outcome o = find("07310025", "PQ");
    ASSERT_EQ(row_count(o), 1u) << describe(o);
    EXPECT_EQ(text_of(cell(o, 0, "RACK_DESC")), "PQ-0102");
    EXPECT_EQ(int_of(cell(o, 0, "POSITION")), 5);
    EXPECT_EQ(text_of(cell(find("7310025", "PQ"), 0, "RACK_DESC")), "PQ-0102");  // leading zeros
    EXPECT_EQ(text_of(cell(find("007310025", "PQ"), 0, "RACK_DESC")), "PQ-0102");
    EXPECT_EQ(text_of(cell(find("07310005", "PrtCount"), 0, "RACK_DESC")), "PC-0201");
    // An unknown lab number gives an empty result with rows present, not an error.
    Outcome none = find("00000123", "PQ");
    ASSERT_TRUE(none.ok);
    ASSERT_TRUE(none.rows.has_value());
    EXPECT_EQ(row_count(none), 0u);
    EXPECT_EQ(row_count(find("07310014", "PQ")), 0u);  // DONE, not READY
    // With a null status the DONE position is found as well.
    EXPECT_EQ(row_count(find("07310014", "PQ", "null")), 1u);
}

TEST_F(RackTest, TestGroupCountsMatchReadyPositions) {
    // The table function counts per lab code and group. The PQ test count sums the outstanding
    // positions of the four PQ racks: 15 + 23 + 2 + 5 = 45.
    Outcome o = run("select * from labrack.dbo.TBL_TestGroup_Count('VELTRA', 'PQ') ");
    ASSERT_EQ(row_count(o), 1u) << describe(o);
    EXPECT_EQ(int_of(cell(o, 0, "TEST_COUNT")), 15 + 23 + 2 + 5);
    EXPECT_EQ(int_of(cell(o, 0, "RACK_COUNT")), 4);
    Outcome weighed =
        run("select * from labrack.dbo.TBL_TestGroup_Count('VELTRA', null) where isWeighed = 1 ");
    ASSERT_EQ(row_count(weighed), 1u) << describe(weighed);
    EXPECT_EQ(text_of(cell(weighed, 0, "TEST_GROUP")), "KF");
    EXPECT_EQ(int_of(cell(weighed, 0, "TEST_COUNT")), 3);
}

}  // namespace
}  // namespace labdb::testing
