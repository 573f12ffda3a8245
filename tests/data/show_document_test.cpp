// The work-instruction link against the document register of the embedded database.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "data/config.h"
#include "data/db_access.h"
#include "labdb_fixture.h"
#include "platform/seams.h"

namespace {

// Adds a document host and a browser hook that records addresses on top of the embedded database,
// and restores the configuration in TearDown.
class ShowDocument : public testdb::LabdbFixture {
  protected:
    void SetUp() override {
        LabdbFixture::SetUp();
        saved_ = station_config();
        station_config().document_host = "docs.lab.local";
        platform::set_browser_hook([this](const QString& a) { opened << a; });
    }
    void TearDown() override {
        platform::set_browser_hook({});
        station_config() = saved_;
        LabdbFixture::TearDown();
    }
    QStringList opened;

  private:
    StationConfig saved_;
};

}  // namespace

TEST_F(ShowDocument, OpensTheRegisteredDocumentOfTheTestGroup) {
    Show_Document("PQ");
    EXPECT_EQ(opened,
              QStringList{"\"http://docs.lab.local/DocsOnLine//ISO9001-2000/LWI/LWI-PQ-001.pdf\""});
}

TEST_F(ShowDocument, ACodeMatchesAnywhereInTheListSoXpqMatchesPq) {
    // The register row lists "PQ;XPQ;"; a row listing only "XPQ;" answers PQ as well.
    sqlite3* db = nullptr;
    // The demo row is edited directly in the database file. Afterwards its list holds only "XPQ;".
    ASSERT_EQ(sqlite3_open(db_path.toUtf8().constData(), &db), SQLITE_OK);
    const int rc =
        sqlite3_exec(db, "update sop_documents set Test_Group = 'XPQ;' where DOC_ID = 'LWI-PQ-001'",
                     nullptr, nullptr, nullptr);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK);
    // Both codes open the same document: the test looks for "PQ;" anywhere in the list, and "XPQ;"
    // contains it.
    Show_Document("PQ");
    Show_Document("XPQ");
    EXPECT_EQ(opened.size(), 2);
    for (const QString& a : opened) EXPECT_TRUE(a.contains("/LWI-PQ-001.pdf")) << a.toStdString();
}

TEST_F(ShowDocument, NothingForAnUnknownCodeOrADocumentWithoutType) {
    Show_Document("NOPE");
    // The code TBN is registered, but its document has a null DOC_TYPE.
    Show_Document("TBN");  // registered, but its DOC_TYPE is null
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(ShowDocument, AFailedLookupShowsNothing) {
    add_fault(labdb::FaultKind::broken, "sop.dbo.documents", 1);
    Show_Document("PQ");
    // A missing file makes DB_Query throw, as the db_access tests show. Show_Document still stays
    // silent and opens nothing.
    g().Conn_String = "LABDB=" + dir.filePath("missing.sqlite");
    Show_Document("PQ");
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(alerts.isEmpty());
}
