#pragma once
// A fresh laboratory database with demo data in a temporary folder, the station pointed at it
// with a statement trace, and alerts recorded instead of shown.

#include <gtest/gtest.h>
#include <labdb/database.h>
#include <labdb/faults.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include "data/globals.h"
#include "data/messages.h"

namespace testdb {

// One line of the statement trace.
struct Traced {
    bool ok = false;
    QString numbers;  // the entries' numbers, "," between; "-" for none
    QString sql;      // with the login password masked
};

class LabdbFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        db_path = dir.filePath("labdb.sqlite");
        trace_path = dir.filePath("trace.log");
        labdb::Database::init(db_path.toStdString(), true);
        reset_globals_for_tests();
        g().Conn_String = "LABDB=" + db_path + ";TRACE=" + trace_path;
        set_alert_presenter([this](const QString& m) { alerts << m; });
    }
    void TearDown() override {
        set_alert_presenter({});
        reset_globals_for_tests();
    }

    void add_fault(labdb::FaultKind kind, const std::string& pattern, int remaining,
                   int32_t number = 0, const std::string& message = {}) {
        labdb::FaultRule rule;
        rule.kind = kind;
        rule.pattern = pattern;
        rule.remaining = remaining;
        rule.number = number;
        rule.message = message;
        labdb::add_fault(db_path.toStdString(), rule);
    }
    // What is left of the first rule, -2 when every rule is spent.
    int fault_remaining() const {
        const auto rules = labdb::list_faults(db_path.toStdString());
        return rules.empty() ? -2 : rules.front().remaining;
    }

    // The statements the database received, in order.
    std::vector<Traced> trace() const {
        std::vector<Traced> out;
        QFile f(trace_path);
        if (!f.open(QIODevice::ReadOnly)) return out;
        for (const QByteArray& raw : f.readAll().split('\n')) {
            if (raw.isEmpty()) continue;
            const QString line = QString::fromUtf8(raw);
            // stamp, pid, ok|failed, numbers, elapsed, statement (tabs inside it are escaped)
            const QStringList parts = line.split('\t');
            if (parts.size() < 6) continue;
            Traced t;
            t.ok = parts[2] == "ok";
            t.numbers = parts[3];
            t.sql = parts.mid(5).join('\t');
            out.push_back(t);
        }
        return out;
    }
    void clear_trace() { QFile::remove(trace_path); }

    QTemporaryDir dir;
    QString db_path;
    QString trace_path;
    QStringList alerts;
};

}  // namespace testdb
