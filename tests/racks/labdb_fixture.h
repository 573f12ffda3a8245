#pragma once
// Tests against a real embedded laboratory database: a fresh demo database file in a temporary
// folder, reached through the station's own connection string form.

#include <QTemporaryDir>

#include "labdb/database.h"
#include "racks/rack_fixture.h"

class EmbeddedLabDbFixture : public StationFixture {
  protected:
    void SetUp() override {
        StationFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("lab.sqlite");
        labdb::Database::init(path.toStdString(), true);
        the_Rack();  // created first: it sets the installation's connection string
        g().Conn_String = "LABDB=" + path;
        the_Employee().Emp_Num = kTechnician;
        the_Employee().Station = "JXR";
    }

    static constexpr int16_t kTechnician = 1001;  // a current technician of the demo data
    static constexpr int16_t kColleague = 1002;   // another one
    QTemporaryDir dir;
    QString path;
};
