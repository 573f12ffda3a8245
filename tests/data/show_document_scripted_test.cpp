// The work-instruction link, against scripted replies.
#include <gtest/gtest.h>

#include "data/config.h"
#include "data/db_access.h"
#include "data/globals.h"
#include "data/messages.h"
#include "fake_db.h"
#include "platform/seams.h"

using platform::Variant;

namespace {

// Replies come from a scripted queue rather than a database. Opened addresses and alerts are
// recorded, and the document host is set, then restored in TearDown.
class DocumentScripted : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_globals_for_tests();
        saved_ = station_config();
        station_config().document_host = "docs.lab.local";
        g().Conn_String = "DSN=LAB;UID=u;PWD=secret;QuotedID=No";
        platform::set_browser_hook([this](const QString& a) { opened << a; });
        set_alert_presenter([this](const QString& m) { alerts << m; });
    }
    void TearDown() override {
        platform::set_browser_hook({});
        set_alert_presenter({});
        station_config() = saved_;
        reset_globals_for_tests();
    }
    // Builds a one-row reply carrying the given document id and type, with "PQ;" as the test group
    // list.
    testdb::Reply document(Variant id, Variant type) {
        testdb::Reply r;
        r.columns = QStringList{"DOC_ID", "DOC_TYPE", "Test_Group"};
        r.rows = {{id, type, "PQ;"}};
        return r;
    }

    testdb::FakeDb db;
    QStringList opened;
    QStringList alerts;
    StationConfig saved_;
};

}  // namespace

TEST_F(DocumentScripted, QueryTextAndAddress) {
    // The code "  PQ " is trimmed before it enters the query. The id and type are trimmed into the
    // address, so " LWI-0042 " and " pdf " give LWI-0042.pdf, and the whole address is wrapped in
    // double quotes.
    db.push(document(" LWI-0042 ", " pdf "));
    Show_Document("  PQ ");
    ASSERT_EQ(db.statements.size(), 1);
    EXPECT_EQ(db.statements[0],
              "select * from sop.dbo.documents (nolock) where charindex('PQ;', Test_Group) > 0");
    EXPECT_EQ(opened,
              QStringList{"\"http://docs.lab.local/DocsOnLine//ISO9001-2000/LWI/LWI-0042.pdf\""});
}

TEST_F(DocumentScripted, NothingOpensWithoutARowOrADocumentType) {
    // This reply has columns but no rows; the next one has a row whose type is null. Neither opens
    // anything.
    testdb::Reply none;
    none.columns = QStringList{"DOC_ID", "DOC_TYPE"};
    db.push(none);
    Show_Document("PQ");
    db.push(document("LWI-1", Variant::null()));
    Show_Document("PQ");
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(DocumentScripted, AFailedLookupShowsNothing) {
    // A failed open and a failed execution each end the lookup silently, with no address opened
    // and no alert.
    testdb::Reply down;
    down.open_fails = true;
    db.push(down);
    Show_Document("PQ");
    testdb::Reply failed;
    failed.fails = true;
    db.push(failed);
    Show_Document("PQ");
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(DocumentScripted, AQuoteInTheCodeCannotEndTheLiteral) {
    db.push(document("A", "pdf"));
    // The quote is doubled inside the literal, so "P'Q" becomes 'P''Q;' and the literal does not
    // end early.
    Show_Document("P'Q");
    EXPECT_EQ(db.statements[0],
              "select * from sop.dbo.documents (nolock) where charindex('P''Q;', Test_Group) > 0");
}
