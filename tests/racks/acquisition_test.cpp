// Acquiring and releasing a rack through labrack.dbo.rack_acquisition_upd.
#include <gtest/gtest.h>

#include "platform/errors.h"
#include "racks/rack_fixture.h"

using fakedb::Reply;
using platform::Variant;

namespace {

// Builds a one-row reply with the four columns that Rack_Status_Update reads back from the
// procedure.
Reply acquisition_reply(Variant error, Variant user, Variant station, Variant message) {
    return Reply::table({"ERROR", "CURR_USER", "CURR_STATION", "MESSAGE"},
                        {{error, user, station, message}});
}

class Acquisition : public RackFixture {
  protected:
    // Every test starts from rack 17 with status "OPEN" and no holder, so an unchanged status
    // still reads "OPEN".
    void SetUp() override {
        RackFixture::SetUp();
        the_Rack().Rack_id = "17";
        the_Rack().Rack_Status = "OPEN";
        the_Rack().Curr_User = QString();
    }
};

TEST_F(Acquisition, StatementText) {
    // The padded station is sent trimmed as 'JXR', and employee 42 comes from the fixture's
    // technician.
    the_Employee().Station = " JXR ";
    db.always(acquisition_reply(0, Variant::null(), Variant::null(), Variant::null()));
    the_Rack().Rack_Status_Update("GET");
    the_Rack().Rack_Status_Update("PUT");
    ASSERT_EQ(db.statements.size(), 2u);
    EXPECT_EQ(db.statements[0],
              "exec labrack.dbo.rack_acquisition_upd @rack_id = 17, @emp_num = 42, "
              "@station = 'JXR', @action = 'GET'");
    EXPECT_EQ(db.statements[1],
              "exec labrack.dbo.rack_acquisition_upd @rack_id = 17, @emp_num = 42, "
              "@station = 'JXR', @action = 'PUT'");
}

// In debug mode no statement is recorded, yet the rack is taken by this technician and station
// while Rack_Status keeps "OPEN".
TEST_F(Acquisition, DebugModeTakesTheRackWithoutTheDatabase) {
    g().Debug_Mode = true;
    EXPECT_TRUE(the_Rack().Rack_Status_Update("GET"));
    EXPECT_TRUE(db.statements.empty());
    EXPECT_EQ(the_Rack().Curr_User, Variant(42));
    EXPECT_EQ(the_Rack().Curr_Station, "JXR");
    EXPECT_EQ(the_Rack().Rack_Status, "OPEN");
}

TEST_F(Acquisition, OnlyExactUpperCaseActionsAreSent) {
    // Lower or mixed case, empty text, a trailing space and an unknown word are each refused
    // before any statement is built.
    for (const char* action : {"get", "Put", "", "GET ", "TAKE"}) {
        SCOPED_TRACE(action);
        EXPECT_FALSE(the_Rack().Rack_Status_Update(action));
    }
    EXPECT_TRUE(db.statements.empty());
    EXPECT_EQ(the_Rack().Rack_Status, "OPEN");
}

TEST_F(Acquisition, AcceptedWithoutMessageClearsTheStatus) {
    // Error 0 with a null message clears the status to empty, and the holder fields ignore the
    // reply's 99 and "OTHER".
    db.always(acquisition_reply(0, 99, QString("OTHER"), Variant::null()));
    EXPECT_TRUE(the_Rack().Rack_Status_Update("GET"));
    EXPECT_EQ(the_Rack().Rack_Status, "");
    EXPECT_EQ(the_Rack().Curr_User, Variant(42));  // this technician, not the reply's
    EXPECT_EQ(the_Rack().Curr_Station, "JXR");
}

TEST_F(Acquisition, RefusalNamesTheHolder) {
    // A non-zero error takes the holder from the reply, trims " JXR-2 " to "JXR-2", and shows the
    // message as the status.
    db.always(acquisition_reply(1, 7, QString(" JXR-2 "), QString("Rack is in use by 7 at JXR-2")));
    EXPECT_FALSE(the_Rack().Rack_Status_Update("GET"));
    EXPECT_EQ(the_Rack().Curr_User, Variant(7));
    EXPECT_EQ(the_Rack().Curr_Station, "JXR-2");
    EXPECT_EQ(the_Rack().Rack_Status, "Rack is in use by 7 at JXR-2");
}

TEST_F(Acquisition, RefusalWithNullsAndMissingErrorNumber) {
    // A null error number is no permission.
    db.always(
        acquisition_reply(Variant::null(), Variant::null(), Variant::null(), QString("try later")));
    // These earlier values must be overwritten: null user and station become empty text, and a
    // null error number counts as a refusal.
    the_Rack().Curr_User = 5;
    the_Rack().Curr_Station = "X";
    EXPECT_FALSE(the_Rack().Rack_Status_Update("GET"));
    EXPECT_EQ(the_Rack().Curr_User, Variant(QString()));
    EXPECT_EQ(the_Rack().Curr_Station, "");
    EXPECT_EQ(the_Rack().Rack_Status, "try later");
}

TEST_F(Acquisition, NoRowChangesNothing) {
    the_Rack().Curr_User = 5;
    the_Rack().Curr_Station = "X";
    // Columns with no row return false and leave the holder and status exactly as they were.
    db.always(Reply::table({"ERROR", "CURR_USER", "CURR_STATION", "MESSAGE"}));
    EXPECT_FALSE(the_Rack().Rack_Status_Update("GET"));
    EXPECT_EQ(the_Rack().Curr_User, Variant(5));
    EXPECT_EQ(the_Rack().Curr_Station, "X");
    EXPECT_EQ(the_Rack().Rack_Status, "OPEN");
}

TEST_F(Acquisition, GetThenPut) {
    // The reply is chosen by the statement's ending, because the action is the last parameter, for
    // example "... @action = 'GET'".
    db.responder = [](const QString& sql) {
        if (sql.endsWith("'GET'"))
            return acquisition_reply(0, Variant::null(), Variant::null(), QString("ACQUIRED"));
        return acquisition_reply(0, Variant::null(), Variant::null(), QString("RELEASED"));
    };
    EXPECT_TRUE(the_Rack().Rack_Status_Update("GET"));
    EXPECT_EQ(the_Rack().Rack_Status, "ACQUIRED");
    EXPECT_TRUE(the_Rack().Rack_Status_Update("PUT"));
    EXPECT_EQ(the_Rack().Rack_Status, "RELEASED");
    // After a release the rack still names this technician and station.
    EXPECT_EQ(the_Rack().Curr_User, Variant(42));
    EXPECT_EQ(the_Rack().Curr_Station, "JXR");
}

TEST_F(Acquisition, FailuresGoToTheCaller) {
    // A failed execution makes the fake connection throw, and Rack_Status_Update passes the error
    // on to the caller.
    db.always(Reply::failed(50000, "rack does not exist"));
    EXPECT_THROW(the_Rack().Rack_Status_Update("GET"), platform::RuntimeError);

    // An id that is not a number never reaches the statement.
    db.statements.clear();
    // Empty, injected and alphabetic ids all throw, and the cleared statement list stays empty, so
    // the id is checked before any SQL is sent.
    for (const char* id : {"", "17; delete from x", "abc"}) {
        the_Rack().Rack_id = id;
        EXPECT_THROW(the_Rack().Rack_Status_Update("GET"), platform::RuntimeError) << id;
    }
    EXPECT_TRUE(db.statements.empty());
}

}  // namespace
