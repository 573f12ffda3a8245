// The rack and position model: defaults, the one rack, positions by 1-based item.
#include <gtest/gtest.h>

#include "data/config.h"
#include "platform/errors.h"
#include "racks/rack_fixture.h"
#include "racks/record_factory.h"

using platform::Variant;

namespace {

using RackModel = RackFixture;

// The test expects that getting the rack puts the station's connection string back, even though it
// was overwritten just before, and that doing so sends no statement to the database.
TEST_F(RackModel, NewRackDefaults) {
    g().Conn_String = "something else";
    Rack& rack = the_Rack();
    EXPECT_EQ(rack.Lab_Code, "VELTRA");
    EXPECT_EQ(rack.Rack_id, "");
    EXPECT_EQ(rack.Rack_Desc, "");
    EXPECT_EQ(rack.Pos().Count(), 0);
    EXPECT_EQ(rack.Settings().Count(), 0);
    EXPECT_EQ(g().Conn_String, Station_Conn_String());
    EXPECT_FALSE(g().Conn_String.isEmpty());
    EXPECT_TRUE(db.statements.empty());
    EXPECT_EQ(&the_Rack(), &rack);  // one rack for the whole run
}

TEST_F(RackModel, NewPositionDefaults) {
    RackPositions p;
    EXPECT_FALSE(p.isSaved);
    EXPECT_EQ(p.Status, "");
    EXPECT_EQ(p.Pos, 0);
    // Rec is an owning record pointer, so it tests false when a new position holds no record.
    EXPECT_FALSE(p.Rec);
    EXPECT_FALSE(p.Active);
    EXPECT_EQ(p.Lab_Id, "");
}

TEST_F(RackModel, ItemsAreOneBasedAndReleaseEmptiesTheRack) {
    Rack& rack = the_Rack();
    // Releasing an empty rack must not throw, and the count stays 0.
    rack.Pos_Release();  // nothing to release
    EXPECT_EQ(rack.Pos().Count(), 0);
    // Pos(k) with k outside 1..Count() throws a RuntimeError, so on an empty rack even item 1
    // fails.
    EXPECT_THROW(rack.Pos(1), platform::RuntimeError);

    // Each Rack_Set call appends one position whose Pos is the given value, here with no record,
    // so three calls give items 1..3 holding Pos 0..2.
    for (int16_t i = 0; i < 3; ++i) rack.Rack_Set(nullptr, i);
    ASSERT_EQ(rack.Pos().Count(), 3);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(rack.Pos(k).Pos, k - 1);
    // Item 0 and item Count()+1, here 4, fall on either side of the valid range.
    EXPECT_THROW(rack.Pos(0), platform::RuntimeError);
    EXPECT_THROW(rack.Pos(4), platform::RuntimeError);
    try {
        rack.Pos(4);
    } catch (const platform::RuntimeError& e) {
        EXPECT_EQ(e.number(), platform::err::SubscriptOutOfRange);
    }

    // A weak_ptr watches item 1's record without keeping it alive, so expired() below proves
    // Initialize_pos released the record.
    std::weak_ptr<TestRecord> rec = rack.Pos(1).Rec;
    rack.Rack_id = "5";
    rack.Rack_Desc = "R";
    // Initialize_pos empties the positions and also clears the rack's id and description.
    rack.Initialize_pos();
    EXPECT_EQ(rack.Pos().Count(), 0);
    EXPECT_EQ(rack.Rack_id, "");
    EXPECT_EQ(rack.Rack_Desc, "");
    EXPECT_TRUE(rec.expired());  // records go with their positions
}

// Station names must match exactly: lower or mixed case, a leading space, or an unlisted name such
// as PQ give no record at all.
TEST_F(RackModel, RecordFactoryByStationName) {
    struct Case {
        const char* station;
        const char* record;
    };
    const Case cases[] = {
        {"PC", "PrtCount"},          {"PARTICLE COUNT", "PrtCount"},
        {"SCREENING", "Screen"},     {"SCREEN", "Screen"},
        {"SPAT", "Screen"},          {"VISUAL", "Screen"},
        {"SCALE", "Weights"},        {"WEIGH", "Weights"},
        {"JXR", "JXR_FDM"},          {"PQ", nullptr},
        {"screening", nullptr},      {"Visual", nullptr},
        {"particle count", nullptr}, {" JXR", nullptr},
    };
    for (const Case& c : cases) {
        auto rec = make_test_record(c.station);
        if (c.record) {
            ASSERT_TRUE(rec) << c.station;
            EXPECT_EQ(rec->class_name(), c.record) << c.station;
            EXPECT_EQ(rec->Lab_Id, "");
            EXPECT_EQ(rec->Run_no, 0);
            EXPECT_FALSE(rec->isEmpty);
        } else {
            EXPECT_FALSE(rec) << c.station;
        }
    }
}

}  // namespace
