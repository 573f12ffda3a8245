// One sample's way through the station's classes on the demo database: log in, take the first
// outstanding PQ rack, save a PQ result for a ready sample, ask for a rerun and give the rack
// back.
#include <gtest/gtest.h>

#include "labdb/admin.h"
#include "racks/labdb_fixture.h"
#include "results/jxr_fdm.h"

using platform::ResultSet;
using platform::Variant;

namespace {

class StationFlow : public EmbeddedLabDbFixture {};

TEST_F(StationFlow, LoadAcquireSaveRedoRelease) {
    reset_employee_for_tests();
    Employee& emp = the_Employee();
    ASSERT_TRUE(emp.Login("pq-demo-1"));
    emp.Station = "JXR";
    ASSERT_EQ(emp.Emp_Num, kTechnician);

    // The first outstanding PQ rack.
    Rack& rack = the_Rack();
    ResultSet racks = rack.Get_Samples("PQ", "");
    ASSERT_FALSE(racks.eof());
    rack.Initialize_pos();
    rack.Rack_Desc = platform::trim_blanks(racks.field("RACK_DESC").to_text());
    racks.close();
    rack.Rack_Load(rack.Rack_Desc, "PQ");
    ASSERT_FALSE(rack.Rack_id.isEmpty());
    ASSERT_TRUE(rack.Rack_Status_Update("GET"));
    EXPECT_EQ(rack.Curr_User, Variant(static_cast<int>(emp.Emp_Num)));

    // The first ready sample.
    int k = 1;
    while (k <= rack.Pos().Count() && rack.Pos(k).Status != "READY") ++k;
    ASSERT_LE(k, rack.Pos().Count());
    RackPositions& pos = rack.Pos(k);
    const QString lab_number = pos.Sample_Desc;
    const int16_t run = pos.Run_no;
    auto* rec = dynamic_cast<JXR_FDM*>(pos.Rec.get());
    ASSERT_NE(rec, nullptr);

    rec->Save_Results(lab_number, emp.Emp_Num, QString("512"));
    ASSERT_TRUE(rec->saveOk);
    EXPECT_EQ(rec->Status, "DONE");
    EXPECT_EQ(rec->Lab_Id, pos.Lab_Id);
    EXPECT_EQ(rec->Run_no, run);

    const auto saved = labdb::admin::rack_results(path.toStdString(), rack.Rack_Desc.toStdString());
    bool found = false;
    for (const auto& r : saved) {
        if (QString::fromStdString(r.work_order_no) == lab_number && r.run_no == run) {
            found = true;
            EXPECT_EQ(r.emp_num, std::optional<int64_t>(kTechnician));
            EXPECT_NE(r.result.find("512"), std::string::npos) << r.result;
        }
    }
    EXPECT_TRUE(found);

    // The rerun shows at the same position as a new ready run.
    EXPECT_TRUE(rec->Redo_Sample(lab_number, "ignored"));
    rack.Rack_Load(rack.Rack_Desc, "PQ");
    EXPECT_EQ(rack.Pos(k).Sample_Desc, lab_number);
    EXPECT_EQ(rack.Pos(k).Status, "READY");
    EXPECT_EQ(rack.Pos(k).Run_no, run + 1);
    EXPECT_EQ(rack.Curr_User, Variant(static_cast<int64_t>(kTechnician)));

    EXPECT_TRUE(rack.Rack_Status_Update("PUT"));
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join("\n").toStdString();
}

}  // namespace
