// The result line of a tile belongs to the sample the tile shows: a rack loaded in its place
// does not inherit the last rack's results.
#include <gtest/gtest.h>

#include <QTest>

#include "racks/rack_screen_fixture.h"

namespace {

class TileResultTest : public racktest::ScreenFixture<EmbeddedLabDbFixture> {};

TEST_F(TileResultTest, AResultLineStaysOnlyWhileItsTileShowsTheSameSample) {
    Form_Rack& s = screen();
    s.Show();
    ASSERT_EQ(the_Rack().Rack_Desc, "PQ-0101");
    // The station writes results under two samples.
    s.lbl_Result(0)->setText("355");
    s.lbl_Result(5)->setText("12");

    // The same rack fetched again: the same samples, their results stay.
    then_pick("PQ-0101");
    QTest::mouseClick(s.bttn_Nav(2), Qt::LeftButton);  // FIND
    ASSERT_EQ(the_Rack().Rack_Desc, "PQ-0101");
    EXPECT_EQ(s.lbl_Result(0)->text(), "355");
    EXPECT_EQ(s.lbl_Result(5)->text(), "12");

    // Another rack: other work orders on every tile, no result carried over.
    QTest::mouseClick(s.bttn_Nav(1), Qt::LeftButton);  // NEXT
    ASSERT_EQ(the_Rack().Rack_Desc, "PQ-0102");
    ASSERT_EQ(s.lbl_sample(0)->text(), "\r\n07310021");
    for (int i = 0; i < Form_Rack::kTiles; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.lbl_Result(i)->text(), "");
    }
}

}  // namespace
