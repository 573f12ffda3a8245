#pragma once
// The embedded engine of the database client: the laboratory database file of the station
// folder, reached with "LABDB=<path>" (optionally ";TRACE=<file>" for a statement trace).

#include <memory>
#include <vector>

#include "platform/db.h"

namespace labdb {
class Database;
}

namespace platform {

class EmbeddedConnection : public DbConnection {
  public:
    EmbeddedConnection();
    ~EmbeddedConnection() override;

    // Raises RuntimeError (err::ConnectionFailed) when the file does not exist or is not a
    // laboratory database; a missing file is never created here. Lock waits longer than the
    // command time-out come back as time-out entries.
    void open(const QString& connection_string, int connection_timeout_s,
              int command_timeout_s) override;
    // After a broken link every further call on this connection fails; a new connection must be
    // opened.
    ResultSet execute(const QString& sql) override;
    const std::vector<DbErrorEntry>& errors() const override { return errors_; }
    void close() override;
    // See platform/db_transaction.h.
    void begin_transaction();
    void rollback();

  private:
    std::shared_ptr<labdb::Database> db_;
    std::vector<DbErrorEntry> errors_;
    int command_timeout_s_ = 0;
    bool broken_ = false;
};

}  // namespace platform
