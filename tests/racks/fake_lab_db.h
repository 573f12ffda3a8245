#pragma once
// A laboratory database double for statement-level tests: every connection made while a
// FakeLabDb is alive records the SQL text it is given and answers with what the test's
// responder returns (rows, no row set, a failed execution, error entries).

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "platform/db.h"
#include "platform/errors.h"
#include "platform/variant.h"

namespace fakedb {

using platform::Variant;
using Row = std::vector<Variant>;
using TableRows = platform::MemoryRows;

struct Reply {
    enum class Kind { Rows, NoRowSet, Failed };
    Kind kind = Kind::NoRowSet;
    QStringList columns;
    std::vector<Row> rows;
    std::vector<platform::DbErrorEntry> errors;

    static Reply table(QStringList columns, std::vector<Row> rows = {}) {
        Reply r;
        r.kind = Kind::Rows;
        r.columns = std::move(columns);
        r.rows = std::move(rows);
        return r;
    }
    static Reply no_row_set() { return Reply{}; }
    // Execution fails, as a syntax error or a procedure that raised an error does.
    static Reply failed(int32_t number = 102, const QString& text = "Incorrect syntax") {
        Reply r;
        r.kind = Kind::Failed;
        r.errors.push_back({number, "42000", text});
        return r;
    }
};

class FakeLabDb {
  public:
    FakeLabDb() {
        platform::set_connection_factory(
            [this](const QString&) { return std::make_shared<Connection>(this); });
    }
    ~FakeLabDb() { platform::set_connection_factory({}); }
    FakeLabDb(const FakeLabDb&) = delete;
    FakeLabDb& operator=(const FakeLabDb&) = delete;

    std::vector<QString> statements;  // every SQL text executed, in order
    std::function<Reply(const QString& sql)> responder = [](const QString&) {
        return Reply::no_row_set();
    };
    bool unreachable = false;  // connections fail to open

    // Answers every statement with the same reply.
    void always(const Reply& reply) {
        responder = [reply](const QString&) { return reply; };
    }

  private:
    class Connection : public platform::DbConnection {
      public:
        explicit Connection(FakeLabDb* db) : db_(db) {}
        void open(const QString&, int, int) override {
            if (db_->unreachable) {
                throw platform::RuntimeError(platform::err::ConnectionFailed,
                                             "The server does not answer");
            }
        }
        platform::ResultSet execute(const QString& sql) override {
            db_->statements.push_back(sql);
            const Reply reply = db_->responder(sql);
            errors_ = reply.errors;
            switch (reply.kind) {
                case Reply::Kind::Failed:
                    throw platform::RuntimeError(platform::err::Database, "execution failed");
                case Reply::Kind::NoRowSet:
                    return {};
                case Reply::Kind::Rows:
                    return platform::ResultSet(
                        std::make_shared<TableRows>(reply.columns, reply.rows));
            }
            return {};
        }
        const std::vector<platform::DbErrorEntry>& errors() const override { return errors_; }
        void close() override {}

      private:
        FakeLabDb* db_;
        std::vector<platform::DbErrorEntry> errors_;
    };
};

}  // namespace fakedb
