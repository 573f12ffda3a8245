#pragma once
// A scripted database for tests that need a reply the laboratory database would not give (a row
// whose EMP_NUM is null, an exact list of entries): it records every statement and answers
// from a queue of replies. Installed through the connection factory; uninstalls itself.

#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/db.h"
#include "platform/errors.h"

namespace testdb {

struct Reply {
    bool open_fails = false;  // the connection cannot be opened
    bool fails = false;       // execution fails
    std::vector<platform::DbErrorEntry> errors;
    std::optional<QStringList> columns;  // a row set with these columns
    std::vector<std::vector<platform::Variant>> rows;
};

class FakeDb {
  public:
    FakeDb() {
        platform::set_connection_factory([this](const QString& cs) {
            connection_strings.push_back(cs);
            return std::make_shared<Connection>(this);
        });
    }
    ~FakeDb() { platform::set_connection_factory({}); }
    FakeDb(const FakeDb&) = delete;
    FakeDb& operator=(const FakeDb&) = delete;

    void push(Reply r) { replies.push_back(std::move(r)); }

    QStringList statements;          // in the order they were run
    QStringList connection_strings;  // one per connection made
    std::deque<Reply> replies;       // consumed one per open+execute; empty: a set without rows

  private:
    using Rows = platform::MemoryRows;

    class Connection : public platform::DbConnection {
      public:
        explicit Connection(FakeDb* db) : db_(db) {}
        void open(const QString&, int, int) override {
            if (!db_->replies.empty() && db_->replies.front().open_fails) {
                db_->replies.pop_front();
                throw platform::RuntimeError(platform::err::ConnectionFailed,
                                             "The database connection cannot be opened.");
            }
        }
        platform::ResultSet execute(const QString& sql) override {
            db_->statements << sql;
            Reply r;
            if (!db_->replies.empty()) {
                r = std::move(db_->replies.front());
                db_->replies.pop_front();
            }
            errors_ = r.errors;
            if (r.fails) throw platform::RuntimeError(platform::err::Database, "failed");
            if (!r.columns) return platform::ResultSet();
            return platform::ResultSet(std::make_shared<Rows>(*r.columns, std::move(r.rows)));
        }
        const std::vector<platform::DbErrorEntry>& errors() const override { return errors_; }
        void close() override {}

      private:
        FakeDb* db_;
        std::vector<platform::DbErrorEntry> errors_;
    };
};

}  // namespace testdb
