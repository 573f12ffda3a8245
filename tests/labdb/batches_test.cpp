// Instrument batches: the open batch and its slots, saving a slot list (new and existing
// batches), deleting a slot, closing a batch and the batch-file folder.
#include "labdb_test_support.h"

namespace labdb::testing {
namespace {

// Each helper fixes the lab (VELTRA) and, except open_batches, the instrument KF01 with its test
// group KF. Values are spliced into the call text as given, so callers pass "null" for SQL null
// and supply the quotes around each list.
class BatchTest : public DemoDbTest {
  protected:
    // Each list is one quoted string in the station's form: a leading comma, one item per slot,
    // then two trailing commas. For example, "',A,,B,,'" holds three slots, A, an empty one and B.
    // An empty item becomes a null column.
    Outcome save(const std::string& id, const std::string& ids, const std::string& types,
                 const std::string& weights, const std::string& emps,
                 const std::string& name = "null") {
        return run("exec labrack.dbo.set_batch_samples    @batch_id = " + id +
                   ", @batch_name = " + name + ", @sample_id = " + ids +
                   ", @sample_type = " + types + ", @weight = " + weights + ", @emp_num = " + emps +
                   ", @instrument_id = 'KF01', @test_group = 'KF', @lab_code = 'VELTRA'");
    }
    // With no batch id, the procedure reads the instrument's open batch.
    Outcome slots(const std::string& id) {
        return run("exec labrack.dbo.get_batch_samples @batch_id = " + id +
                   ", @lab_code = 'VELTRA', @instrument_id = 'KF01', @test_group = 'KF'");
    }
    // A batch counts as open only while both its completion date and its file name are null.
    Outcome open_batches() {
        return run(
            "select  ibl.* from    labrack.dbo.instrument_batch_log ibl (nolock) Where   "
            "ibl.Date_Completed is null and     ibl.[fileName] is null and     test_group = 'KF' "
            "and     lab_code = 'VELTRA' ");
    }
};

// The demo data holds open batch 501 with three slots and closed batch 500 with two.
TEST_F(BatchTest, OpenBatchAndItsSlots) {
    Outcome open = open_batches();
    ASSERT_EQ(row_count(open), 1u) << describe(open);
    EXPECT_EQ(int_of(cell(open, 0, "BATCH_ID")), 501);
    Outcome s = slots("null");  // no id: the instrument's open batch
    ASSERT_EQ(row_count(s), 3u) << describe(s);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(int_of(cell(s, i, "ERROR")), 0);
        EXPECT_EQ(int_of(cell(s, i, "POSITION")), static_cast<int64_t>(i + 1));
        EXPECT_EQ(int_of(cell(s, i, "BATCH_ID")), 501);
    }
    EXPECT_EQ(text_of(cell(s, 0, "SAMPLE_ID")), "07310073");
    EXPECT_EQ(text_of(cell(s, 0, "WEIGHT")), "0.512");
    EXPECT_EQ(row_count(slots("500")), 2u);  // a closed batch is still read by its id
    EXPECT_EQ(row_count(slots("999")), 0u);
    // An instrument with no open batch still gives a successful call, just with no rows.
    Outcome other =
        run("exec labrack.dbo.get_batch_samples @batch_id = null, @lab_code = 'VELTRA', "
            "@instrument_id = 'TBN01', @test_group = 'TBN'");
    ASSERT_TRUE(other.ok);
    EXPECT_EQ(row_count(other), 0u);
}

TEST_F(BatchTest, SavingSlotListsAsTheStationWritesThem) {
    // Two slots; the second not weighed, so its weight and employee items are empty.
    Outcome saved =
        save("501", "',07310073,07310074,,'", "',SAMPLE,STD,,'", "',0.512,,,'", "',1002,,,'");
    // Saving to an existing batch keeps its name and replaces its three slots with the two given.
    ASSERT_EQ(row_count(saved), 1u) << describe(saved);
    EXPECT_EQ(int_of(cell(saved, 0, "ERROR")), 0);
    EXPECT_EQ(int_of(cell(saved, 0, "BATCH_ID")), 501);
    EXPECT_EQ(text_of(cell(saved, 0, "BATCH_NAME")), "KF01_20250310_1");
    Outcome s = slots("501");
    ASSERT_EQ(row_count(s), 2u);
    EXPECT_EQ(text_of(cell(s, 1, "SAMPLE_TYPE")), "STD");
    EXPECT_TRUE(is_null(cell(s, 1, "WEIGHT")));
    EXPECT_TRUE(is_null(cell(s, 1, "EMP_NUM")));
    EXPECT_EQ(int_of(cell(s, 0, "EMP_NUM")), 1002);

    // A new batch (no id) gets an id and a name made of instrument, day and id.
    Outcome fresh = save("null", "',A1,,B2,,'", "',S,S,S,,'", "',,,,,'", "',,,,,'");
    // The name's day part, between the instrument prefix and the id suffix, is not checked.
    ASSERT_EQ(int_of(cell(fresh, 0, "ERROR")), 0) << text_of(cell(fresh, 0, "MESSAGE"));
    int64_t id = int_of(cell(fresh, 0, "BATCH_ID"));
    EXPECT_GT(id, 501);
    std::string name = text_of(cell(fresh, 0, "BATCH_NAME"));
    EXPECT_EQ(name.rfind("KF01_", 0), 0u) << name;
    std::string suffix = std::to_string(id);
    EXPECT_EQ(name.substr(name.size() - suffix.size()), suffix) << name;
    Outcome fs = slots(std::to_string(id));
    ASSERT_EQ(row_count(fs), 3u);
    // Three slots come back because the list had three items.
    EXPECT_TRUE(is_null(cell(fs, 1, "SAMPLE_ID")));  // the empty slot keeps its place
    Outcome log =
        run("select SAMPLE_COUNT from labrack.dbo.instrument_batch_log where BATCH_ID = " +
            std::to_string(id));
    // The log's SAMPLE_COUNT counts only the two slots that carry a sample id.
    EXPECT_EQ(int_of(cell(log, 0, "SAMPLE_COUNT")), 2);
}

// A refusal is reported as one result row carrying an error code and a message, not as a failed
// statement. Here 1 is a bad list, 2 a missing batch, 3 a closed batch, 4 a bad weight and 5 a bad
// employee number.
TEST_F(BatchTest, SaveRefusals) {
    struct Case {
        std::string id, ids, types, weights, emps;
        int64_t error;
    };
    const Case cases[] = {
        {"999", "',A,,'", "',S,,'", "',,,'", "',,,'", 2},        // no such batch
        {"500", "',A,,'", "',S,,'", "',,,'", "',,,'", 3},        // closed
        {"501", "',A,B,,'", "',S,,'", "',,,'", "',,,'", 1},      // lists of different lengths
        {"501", "'A,B'", "'S,S'", "',,,'", "',,,'", 1},          // not in the list form
        {"501", "',A,,'", "',S,,'", "',heavy,,'", "',,,'", 4},   // weight no number
        {"501", "',A,,'", "',S,,'", "',1.5,,'", "',Tom,,'", 5},  // employee no number
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id + " " + c.ids);
        Outcome o = save(c.id, c.ids, c.types, c.weights, c.emps);
        ASSERT_TRUE(o.ok) << describe(o);
        ASSERT_EQ(row_count(o), 1u);
        EXPECT_EQ(int_of(cell(o, 0, "ERROR")), c.error);
        EXPECT_FALSE(text_of(cell(o, 0, "MESSAGE")).empty());
    }
    EXPECT_EQ(row_count(slots("501")), 3u);  // unchanged
}

TEST_F(BatchTest, DeleteCloseAndFolder) {
    // Deleting position 2 a second time gives error 1. So the remaining slots keep their positions
    // and are not renumbered.
    Outcome del = run("exec labrack.dbo.set_Batch_Sample_del @batch_id = 501, @position = 2");
    EXPECT_EQ(int_of(cell(del, 0, "ERROR")), 0);
    EXPECT_EQ(row_count(slots("501")), 2u);
    EXPECT_EQ(
        int_of(cell(run("exec labrack.dbo.set_Batch_Sample_del @batch_id = 501, @position = 2"), 0,
                    "ERROR")),
        1);
    // As with saving, a closed batch gives error 3.
    EXPECT_EQ(
        int_of(cell(run("exec labrack.dbo.set_Batch_Sample_del @batch_id = 500, @position = 1"), 0,
                    "ERROR")),
        3);

    // Closing sets fileName and COMPLETED_BY, which takes the batch out of open_batches. Here the
    // codes differ from saving: 2 means already closed and 1 means no such batch.
    std::string close =
        "exec labrack.dbo.Set_Batch_Closed @batch_id = 501, @file_name = 'KF01_20250310_1.csv', "
        "@completedBy = 'JXRStation:Set_Batch_Closed'";
    EXPECT_EQ(int_of(cell(run(close), 0, "ERROR")), 0);
    EXPECT_EQ(row_count(open_batches()), 0u);
    EXPECT_EQ(int_of(cell(run(close), 0, "ERROR")), 2);  // closed already
    Outcome closed = run("select * from labrack.dbo.instrument_batch_log where BATCH_ID = 501");
    EXPECT_EQ(text_of(cell(closed, 0, "fileName")), "KF01_20250310_1.csv");
    EXPECT_EQ(text_of(cell(closed, 0, "COMPLETED_BY")), "JXRStation:Set_Batch_Closed");
    EXPECT_EQ(
        int_of(cell(run("exec labrack.dbo.Set_Batch_Closed @batch_id = 4711, @file_name = 'x', "
                        "@completedBy = 'x'"),
                    0, "ERROR")),
        1);

    // The directory function is called in a bare select, so its result is read from the aliased
    // column.
    auto folder = [&](const std::string& instrument, const std::string& group) {
        return run("select batchfile_location = labrack.dbo.get_batchfile_directory('" +
                   instrument + "', '" + group + "')");
    };
    // KF01 gets its group's folder kf/. TBN01 gets a folder of its own, tbn01/. TBN02 gets the
    // group's tbn/, even with the group given in lower case.
    EXPECT_EQ(text_of(cell(folder("KF01", "KF"), 0, "BATCHFILE_LOCATION")), "/srv/lab/batches/kf/");
    EXPECT_EQ(text_of(cell(folder("TBN01", "TBN"), 0, "BATCHFILE_LOCATION")),
              "/srv/lab/batches/tbn01/");
    EXPECT_EQ(text_of(cell(folder("TBN02", "tbn"), 0, "BATCHFILE_LOCATION")),
              "/srv/lab/batches/tbn/");
    // An unknown instrument and group pair yields a null location rather than no row.
    Outcome none = folder("X", "PQ");
    ASSERT_EQ(row_count(none), 1u);  // a select without FROM always has its row
    EXPECT_TRUE(is_null(cell(none, 0, "BATCHFILE_LOCATION")));
    // Only one rack, KF-0401, is listed as available for KF01 in group KF.
    Outcome racks = run(
        "exec labrack.dbo.get_BatchRacks_Available @instrument_id = 'KF01', @test_group = 'KF'");
    ASSERT_EQ(row_count(racks), 1u);
    EXPECT_EQ(text_of(cell(racks, 0, "RACK_DESC")), "KF-0401");
}

}  // namespace
}  // namespace labdb::testing
