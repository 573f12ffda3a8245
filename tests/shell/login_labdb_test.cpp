// The login against the embedded laboratory database (a real file in a temporary station folder),
// as the demo station runs it.

#include <labdb/database.h>

#include <QTemporaryDir>

#include "shell_fixture.h"

namespace shelltest {
namespace {

class LabdbLoginTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        use_fake_screens();
        ASSERT_TRUE(dir.isValid());
        db_path = dir.path() + "/labdb.sqlite";
        labdb::Database::init(db_path.toStdString(), true);
        station_config().labdb_path = db_path;
    }
    Form_Login& login() { return forms().Login(); }
    QTemporaryDir dir;
    QString db_path;
};

TEST_F(LabdbLoginTest, DemoTechnicianLogsInAfterAWrongPassword) {
    then_type("pq-demo-9");
    then_ok();
    then_type("pq-demo-1");
    login().cmd_Login_Click();
    EXPECT_EQ(alerts(), QStringList({shell::kInvalidLogin}));
    EXPECT_EQ(g().Station_Status, "ACTIVE");
    EXPECT_EQ(the_Employee().Emp_Num, 1001);
    EXPECT_EQ(forms().Header().lbl_UserDesc->text(), "maria lopez");
}

TEST_F(LabdbLoginTest, QuoteInAPasswordIsJustAWrongPassword) {
    // The keypad has a key for the single quote; such a password must reach the check as text.
    then_type("x' or 'a' (a)");
    then_ok();
    then_cancel_keypad();
    login().cmd_Login_Click();
    EXPECT_EQ(alerts(), QStringList({shell::kInvalidLogin}));
    EXPECT_EQ(the_Employee().Emp_Num, -1);
    EXPECT_EQ(g().Station_Status, "IDLE");
}

TEST_F(LabdbLoginTest, MissingDatabaseFileIsReportedAsUnreachable) {
    station_config().labdb_path = dir.path() + "/moved-away.sqlite";
    then_type("pq-demo-1");
    login().cmd_Login_Click();
    EXPECT_EQ(alerts(), QStringList({shell::kDatabaseUnreachable}));
    EXPECT_EQ(g().Station_Status, "IDLE");
    EXPECT_FALSE(login().Timer1->isActive());
}

}  // namespace
}  // namespace shelltest
