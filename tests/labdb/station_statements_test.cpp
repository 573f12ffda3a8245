// Every statement shape the station sends, written exactly as its recipes build them (odd blanks,
// missing blanks and trailing blanks included), against the demo database: each must run and
// return the columns the station reads.
#include "labdb_test_support.h"

namespace labdb::testing {
namespace {

// Runs every statement shape in a fixed list against the demo database and checks each result. A
// Shape pairs a label and the statement text with the column names its result must carry and a
// minimum row count. An empty column list marks a statement that must return no row set. The test
// first reads a few ids from the demo rack data through lookup and splices them into the
// statements that need them. It then runs the shapes in array order: acquire before release, and
// batch save before slot delete and close.
struct Shape {
    const char* what;
    std::string sql;
    std::vector<std::string> columns;  // empty: no row set expected
    // Only checked for shapes that list columns, because the loop moves on before counting rows
    // when the column list is empty.
    size_t min_rows = 0;
};

// Adds lookup to the demo fixture so that ids the statements need come from the data rather than
// being written into the test.
class StationStatements : public DemoDbTest {
  protected:
    // A value of the demo data, looked up through the same front end.
    std::string lookup(const std::string& sql, const char* column) {
        // Goes through the same run path as the shapes themselves, so a broken front end shows up
        // here first.
        Outcome o = run(sql);
        // A missing row is recorded as a failure but does not stop the test, so every later
        // failure still gets reported.
        EXPECT_GE(row_count(o), 1u) << sql << " " << describe(o);
        // Only row 0 is read, and an empty string comes back when there is no row. That turns the
        // statements built from it into ones like "@rack_id = ," which then fail under their own
        // label.
        return row_count(o) ? text_of(cell(o, 0, column)) : "";
    }
};

TEST_F(StationStatements, EveryShapeRunsAndReturnsItsColumns) {
    // The sample at position 5 of the KF rack; the three weight updates below target it by lab id.
    const std::string kf_lab_id = lookup(
        "select LAB_ID from labrack.dbo.rack_contents where RACK_DESC = 'KF-0401' and POSITION = 5",
        "LAB_ID");
    // First screening sample, used by the screening query and the fully rated save.
    const std::string scr_lab_id = lookup(
        "select LAB_ID from labrack.dbo.rack_contents where RACK_DESC = 'SCR-0301' and POSITION = "
        "1",
        "LAB_ID");
    // Second screening sample on the same rack, used by the partly rated save and then by the HOLD
    // action.
    const std::string scr2_lab_id = lookup(
        "select LAB_ID from labrack.dbo.rack_contents where RACK_DESC = 'SCR-0301' and POSITION = "
        "2",
        "LAB_ID");
    // The rack id behind the acquire and release shapes, which take a numeric id rather than the
    // rack name.
    const std::string rack_id = lookup(
        "select RACK_ID from labrack.dbo.racks (nolock) where RACK_DESC = 'PQ-0101'", "RACK_ID");
    // Shared by both rack load shapes, so the plain load and the weighing-station load must return
    // the same columns.
    const std::vector<std::string> rack_columns = {"RACK_ID",        "CURRENT_RACK_STATUS",
                                                   "CURR_USER",      "CURR_STATION",
                                                   "POSITION",       "RECEIVED_DATETIME",
                                                   "DESIRED_WEIGHT", "STATUS",
                                                   "PRIORITY",       "RUN_NO",
                                                   "WORK_ORDER_NO",  "LAB_ID",
                                                   "LAB_CODE",       "COMPONENT_CODE",
                                                   "DOPICTURE"};
    // Shared by the PQ save and the particle count import, which answer in the same form.
    const std::vector<std::string> save_columns = {"STATUS", "LAB_ID", "LAB_CODE", "RUN_NO"};

    // Several shapes call procedures without exec, and the weighing-station priority call passes
    // seven arguments where the others pass five. Both forms must be accepted as written.
    const Shape shapes[] = {
        {"login",
         "exec lab.dbo.validate_password @source = 'Tuv', @UserPassword = 'pq-demo-1', @labcode = "
         "'VELTRA'",
         {"EMP_NUM", "ISADMIN", "FIRSTNAME", "LASTNAME", "Tuv_Func"},
         1},
        {"employee list",
         "select * from   korvo.dbo.view_employees(nolock) where  lab_code = 'VELTRA' Order by    "
         "job_desc, full_name ",
         {"emp_num", "full_name", "job_desc"},
         5},
        {"document",
         "select * from sop.dbo.documents (nolock) where charindex('PQ;', Test_Group) > 0",
         {"DOC_ID", "DOC_TYPE"},
         1},
        {"software",
         "SELECT * FROM   labrack.dbo.Lab_Software (nolock) WHERE  name = 'JXR' ",
         {"SOFTWARE_ID"},
         1},
        {"software settings",
         "SELECT * FROM   labrack.dbo.Lab_Software_Settings (nolock) WHERE  software_id = 3 AND    "
         "type = 'NORMAL' ORDER BY     software_id, Setting",
         {"SETTING", "VALUE"},
         4},
        {"rack load",
         "exec labrack.dbo.outstanding_rackTests @rack_desc = 'PQ-0101', @test_group = 'PQ'",
         rack_columns, 20},
        {"rack load, weighing station",
         "exec labrack.dbo.outstanding_rackTests @rack_desc = 'KF-0401', @test_group = 'KF', "
         "@weight_required = 1, @showWeighed = 0 ",
         rack_columns, 5},
        {"acquire",
         "exec labrack.dbo.rack_acquisition_upd @rack_id = " + rack_id +
             ", @emp_num = 1001, @station = 'JXR', @action = 'GET'",
         {"ERROR", "CURR_USER", "CURR_STATION", "MESSAGE"},
         1},
        {"release",
         "exec labrack.dbo.rack_acquisition_upd @rack_id = " + rack_id +
             ", @emp_num = 1001, @station = 'JXR', @action = 'PUT'",
         {"ERROR", "CURR_USER", "CURR_STATION", "MESSAGE"},
         1},
        {"priorities", "labrack.dbo.get_rack_priority 'VELTRA' , 'PQ' , 0, 0, 0", {"PRIORITY"}, 4},
        {"priorities, no test group",
         "labrack.dbo.get_rack_priority 'VELTRA' , null, 0, 0, 0",
         {"PRIORITY"},
         4},
        {"priorities, weighing station",
         "labrack.dbo.get_rack_priority 'VELTRA' , 'KF' , 0, 0, 1, 0 , 0",
         {"PRIORITY"},
         1},
        {"outstanding racks",
         "labrack.dbo.outstanding_racks  @lab_code = 'VELTRA' , @test_group = 'PQ' , @priority = "
         "null",
         {"RACK_DESC", "RACK_ID"},
         4},
        {"outstanding racks by priority",
         "labrack.dbo.outstanding_racks  @lab_code = 'VELTRA' , @test_group = 'PQ' , @priority = "
         "'CRITICAL'",
         {"RACK_DESC", "RACK_ID"},
         2},
        {"outstanding racks, all groups",
         "labrack.dbo.outstanding_racks  @lab_code = 'VELTRA' , @priority = null",
         {"RACK_DESC", "RACK_ID"},
         8},
        {"outstanding racks, weighing station",
         "labrack.dbo.outstanding_racks  @lab_code = 'VELTRA' , @test_group = 'KF' , @priority = "
         "null, @weight_required = 1, @isWeighed = 0 ",
         {"RACK_DESC", "RACK_ID"},
         1},
        {"outstanding racks, water screening",
         "labrack.dbo.outstanding_racks  @lab_code = 'VELTRA' , @test_group = 'SCREEN' , @priority "
         "= null, @spat = -1, @visual = null ",
         {"RACK_DESC", "RACK_ID"},
         1},
        {"outstanding racks, visual screening",
         "labrack.dbo.outstanding_racks  @lab_code = 'VELTRA' , @test_group = 'SCREEN' , @priority "
         "= 'RUSH', @spat = null, @visual = -1 ",
         {"RACK_DESC", "RACK_ID"},
         1},
        {"test group counts",
         "select * from labrack.dbo.TBL_TestGroup_Count('VELTRA', 'PQ') ",
         {"TEST_GROUP", "isWeighed"},
         1},
        {"test group counts, weighed",
         "select * from labrack.dbo.TBL_TestGroup_Count('VELTRA', null) where isWeighed = 1 ",
         {"TEST_GROUP", "isWeighed"},
         1},
        {"sample search",
         "exec labrack.dbo.Get_RackSample  @lab_number = '07310030', @lab_code = 'VELTRA', @lab_id "
         "= null, @test_group = 'PQ', @weight_required = 0, @showWeighed = 0, @status = 'READY', "
         "@test = 'n' ",
         {"RACK_DESC"},
         1},
        {"PQ save",
         "exec Lab.dbo.tgrp_PQ_upd @labnumber = '07310001', @labcode = 'VELTRA', @pq = '512', "
         "@empnum = 1001, @completed = 'Y', @test = 'N' ",
         save_columns, 1},
        {"redo",
         "exec Lab.dbo.labtrack_inserttest  @labnumber = '07310001', @labcode = 'VELTRA', @testgrp "
         "= 'PQ', @class = 'REDO', @comments = 'Test inserted by technician (Maria "
         "Lopez)',@return_status = 'Y'",
         {"STATUS"},
         1},
        {"particle count import",
         "exec Lab.dbo.import_PC002 @labnumber = '07310004', @instrumentid = 'PC002', @filename = "
         "'USER_INTERFACE', @labcode = 'VELTRA', @method = 'ISO4406', @sampleVolume = '10', "
         "@factorVolume = 1, @pc2m = '1200', @pc5m = '300', @pc15m = '40', @pc25m = '12', @pc50m = "
         "'3', @pc100m = '1', @pc200m = '0', @empnum = 1001, @test = 'N' ",
         save_columns, 1},
        {"particle count redo",
         "exec Lab.dbo.labtrack_inserttest  @labnumber = '07310004', @labcode = 'VELTRA', @testgrp "
         "= 'PrtCount', @class = 'REDO', @comments = 'Test inserted by technician (Maria "
         "Lopez)',@return_status = 'Y'",
         {"STATUS"},
         1},
        {"particle count action",
         "exec lab.dbo.labtrack_testaction @labnumber = '07310005', @empnum = 1001, @labcode = "
         "'VELTRA', @testgrp = 'PrtCount', @testaction = 'CANCEL' ",
         {"LAB_STATUS"},
         1},
        {"screening query",
         "exec lab.dbo.tgrp_query @testgroup = 'SCREEN', @labid = " + scr_lab_id +
             ", @labcode = 'VELTRA', @status = 'READY', @histories = 'N'",
         {"APPEARANCE", "BABBITT", "DEBRIS", "DIRT", "H2O_EMUL", "H2O_FREE", "ODOR", "PRECIPITATE",
          "SILT", "WHITE_METAL", "STATUS_IMAGE", "STATUS_VISUAL", "STATUS_SPAT"},
         1},
        {"screening save",
         "exec lab.dbo.tgrp_Screen_upd @labid = " + scr_lab_id +
             ", @saveaction = 'UPDATE', @testgroup = 'SCREEN', @white_metal = 'NONE' , @babbitt = "
             "'NONE' , @precipitate = 'NONE' , @silt = 'NONE' , @debris = 'NONE' , @dirt = 'NONE' "
             ", @appearance = 'NORML' , @odor = 'NORML' , @h2o_emul = 'NEG' , @h2o_free = 'NEG' , "
             "@completed = 'Y', @runno = 1, @status_visual = 0, @status_spat = 0, @status_image = "
             "0",
         {"LAB_STATUS", "SAMPLE_PRIORITY"},
         1},
        {"screening save, partly rated",
         "exec lab.dbo.tgrp_Screen_upd @labid = " + scr2_lab_id +
             ", @saveaction = 'UPDATE', @testgroup = 'SCREEN', @white_metal = null, @babbitt = "
             "null, @precipitate = null, @silt = null, @debris = null, @dirt = null, @appearance = "
             "null, @odor = null, @h2o_emul = 'NEG' , @h2o_free = '0.1%' , @completed = 'N', "
             "@runno = 1, @status_visual = -1, @status_spat = 0, @status_image = 0",
         {"LAB_STATUS", "SAMPLE_PRIORITY"},
         1},
        {"screening action",
         "exec lab.dbo.labtrack_testaction @empnum = 1001, @labId = '" + scr2_lab_id +
             "', @testgrp = 'SCREEN', @testAction = 'HOLD'",
         {"LAB_STATUS", "SAMPLE_PRIORITY"},
         1},
        {"weight",
         "update lab.dbo.testgroup_kf set    weight =  '0.498' ,        emp_num = 1002 where  "
         "lab_id = " +
             kf_lab_id + " and    run_no = 1 and    date_completed is null ",
         {}},
        {"weight in tracking",
         "update lab.dbo.lab_tracking set    weight =  '0.498'  where  lab_id = " + kf_lab_id +
             " and    test_group = 'KF' and    status = 'READY' and    isNumeric(weight) = 0 ",
         {}},
        {"weight cleared",
         "update lab.dbo.testgroup_SpecGravity set    weight =  null ,        emp_num = 1002 where "
         " lab_id = " +
             kf_lab_id + " and    run_no = 1 and    date_completed is null ",
         {}},
        {"batch slots",
         "exec labrack.dbo.get_batch_samples @batch_id = null, @lab_code = 'VELTRA', "
         "@instrument_id = 'KF01', @test_group = 'KF'",
         {"ERROR", "BATCH_ID", "POSITION", "SAMPLE_ID", "SAMPLE_TYPE", "WEIGHT"},
         3},
        {"batch save",
         "exec labrack.dbo.set_batch_samples    @batch_id = 501, @batch_name = 'KF01_20250310_1', "
         "@sample_id = ',07310073,07310074,,', @sample_type = ',SAMPLE,SAMPLE,,', @weight = "
         "',0.512,,,', @emp_num = ',1002,,,', @instrument_id = 'KF01', @test_group = 'KF', "
         "@lab_code = 'VELTRA'",
         {"ERROR", "MESSAGE", "BATCH_ID", "BATCH_NAME"},
         1},
        {"batch slot delete",
         "exec labrack.dbo.set_Batch_Sample_del @batch_id = 501, @position = 2",
         {"ERROR", "MESSAGE"},
         1},
        {"batch racks",
         "exec labrack.dbo.get_BatchRacks_Available @instrument_id = 'KF01', @test_group = 'KF'",
         {"RACK_DESC"},
         1},
        {"open batch",
         "select  ibl.* from    labrack.dbo.instrument_batch_log ibl (nolock) Where   "
         "ibl.Date_Completed is null and     ibl.[fileName] is null and     test_group = 'KF' and  "
         "   lab_code = 'VELTRA' ",
         {"BATCH_ID", "BATCH_NAME"},
         1},
        {"batch folder",
         "select batchfile_location = labrack.dbo.get_batchfile_directory('KF01', 'KF')",
         {"BATCHFILE_LOCATION"},
         1},
        {"batch close",
         "exec labrack.dbo.Set_Batch_Closed @batch_id = 501, @file_name = 'KF01_20250310_1.csv', "
         "@completedBy = 'JXRStation:Set_Batch_Closed'",
         {"ERROR", "MESSAGE"},
         1},
    };
    // Each shape is run and checked the same way; the per-shape differences live only in the table
    // above.
    for (const auto& s : shapes) {
        // Tags every failure below with the shape's label and its full text, so a failing entry
        // can be found in the table.
        SCOPED_TRACE(std::string(s.what) + ": " + s.sql);
        // Statements that change data run in array order as well, which is why acquire comes
        // before release and the batch steps follow save, delete, close.
        Outcome o = run(s.sql);
        // A statement that did not run aborts the whole test here, since ASSERT returns from the
        // test body; later shapes are then not tried.
        ASSERT_TRUE(o.ok) << describe(o);
        // Messages may come back alongside a result, but any with a nonzero number counts as an
        // error for these shapes.
        for (const auto& e : o.errors) EXPECT_EQ(e.number, 0) << e.description;
        // Update shapes must not produce a row set at all; an empty one would also fail here.
        if (s.columns.empty()) {
            EXPECT_FALSE(o.rows.has_value());
            continue;
        }
        // From here on a row set is required; without the ASSERT the dereferences below would read
        // an empty optional.
        ASSERT_TRUE(o.rows.has_value());
        // A negative index means the column is absent; each required name is checked on its own so
        // every missing one is reported.
        for (const auto& c : s.columns) EXPECT_GE(column_index(*o.rows, c), 0) << "column " << c;
        // With min_rows 4, for example, a result with three rows fails even though all its columns
        // are present.
        EXPECT_GE(row_count(o), s.min_rows);
        // Procedures that answer with ERROR report success here.
        if (column_index(*o.rows, "ERROR") >= 0 && row_count(o) > 0) {
            // Only the first row's ERROR value is checked, and 0 is taken as success.
            EXPECT_EQ(int_of(cell(o, 0, "ERROR")), 0) << text_of(cell(o, 0, "MESSAGE"));
        }
    }
}

}  // namespace
}  // namespace labdb::testing
