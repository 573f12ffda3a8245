#pragma once
// Test support: a fresh laboratory database per test (copied from one demo database made once
// per test run, since hashing the demo passwords takes a moment) and small readers for outcomes.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "labdb/database.h"

namespace labdb::testing {

// A temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Copies the demo database (made on first use) to `path`.
void copy_demo_database(const std::string& path);

class DemoDbTest : public ::testing::Test {
  protected:
    void SetUp() override;
    Outcome run(const std::string& sql, int timeout_s = 20);
    // A second connection, as another station process would hold.
    std::unique_ptr<Database> connect(const Options& o = {}) const {
        return Database::open(path_, o);
    }

    TempDir dir_;
    std::string path_;
    std::unique_ptr<Database> db_;
};

// Column index by name (case-insensitive, as the station reads columns); -1 when missing.
int column_index(const RowSet& rs, const std::string& name);
// The value of column `name` in row `row`; fails the test when missing.
Value cell(const Outcome& o, size_t row, const std::string& name);
std::string text_of(const Value& v);  // numbers as text, null as "<null>"
int64_t int_of(const Value& v);
size_t row_count(const Outcome& o);
std::string describe(const Outcome& o);  // for failure messages

}  // namespace labdb::testing
