#pragma once
// The ODBC engine of the database client (unixODBC on Linux, the driver manager on Windows): the
// laboratory's server through its data source, or any other ODBC driver.

#include <memory>
#include <vector>

#include "platform/db.h"

namespace platform {

struct OdbcLink;

class OdbcConnection : public DbConnection {
  public:
    OdbcConnection() = default;
    ~OdbcConnection() override;

    // The connection (login) time-out bounds the open; the command time-out becomes each
    // statement's query time-out. Raises RuntimeError (err::ConnectionFailed) when the driver
    // refuses; the text never holds the connection string or its password.
    void open(const QString& connection_string, int connection_timeout_s,
              int command_timeout_s) override;
    // Runs the text with SQLExecDirect and hands back its first row set: results that only
    // carry a count of affected rows are skipped, as SET NOCOUNT would. The row set keeps the
    // statement and the link alive until it is released, also after close().
    ResultSet execute(const QString& sql) override;
    const std::vector<DbErrorEntry>& errors() const override { return errors_; }
    void close() override;
    // Manual commit mode (SQL_ATTR_AUTOCOMMIT off) until rollback(), which ends the transaction
    // with SQLEndTran(SQL_ROLLBACK) and turns automatic commit back on.
    void begin_transaction();
    void rollback();

  private:
    std::shared_ptr<OdbcLink> link_;
    std::vector<DbErrorEntry> errors_;
    QString connection_string_;  // kept only to mask it in diagnostic texts
    int command_timeout_s_ = 0;
};

// The number an entry gets from its diagnostic record: the time-out number for SQLSTATE
// HYT00/HYT01, 0 for informational records (class "01"), else the native error number.
int32_t odbc_entry_number(const QString& sqlstate, int32_t native_error);

}  // namespace platform
