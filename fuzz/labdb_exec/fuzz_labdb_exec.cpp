// Fuzz target: statements run by the embedded laboratory database as a station would send them -
// the procedures with their argument binding and conversions, selects and updates translated to
// SQLite, the fault rules' pattern matching and the trace's password masking. Input: up to four
// statements separated by NUL bytes, run in order on a fresh copy of a demo database (without
// password hashes, so that a login check costs no key derivation).
//
// Must hold for every statement: it ends in rows or error entries, never in an exception the
// engine did not expect (those come back as SQLSTATE HY000); a failure carries an entry; every
// row has the row set's columns.
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "../common/fuzz_input.h"
#include "labdb/database.h"
#include "trace.h"

namespace fs = std::filesystem;

namespace {

struct Files {
    fs::path folder, master, work;
};

const Files& files() {
    static const Files f = [] {
        Files f;
        const fs::path base =
            fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        f.folder = base / ("labdb-fuzz-" + std::to_string(getpid()));
        fs::create_directories(f.folder);
        f.master = f.folder / "master.sqlite";
        f.work = f.folder / "work.sqlite";
        labdb::Database::init(f.master.string(), true);
        sqlite3* db = nullptr;
        fuzz::check(sqlite3_open(f.master.string().c_str(), &db) == SQLITE_OK, "open master");
        fuzz::check(sqlite3_exec(db,
                                 "DELETE FROM labdb_credentials; PRAGMA wal_checkpoint(TRUNCATE);"
                                 "PRAGMA journal_mode=DELETE;",
                                 nullptr, nullptr, nullptr) == SQLITE_OK,
                    "prepare master");
        sqlite3_close(db);
        // The handler runs after this static is gone (it is registered before the static's
        // construction completes), so it keeps its own copy of the folder, never freed.
        static const fs::path* const folder = new fs::path(f.folder);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(*folder, ec);
        });
        return f;
    }();
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Files& f = files();
    std::error_code ec;
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        fs::remove(f.work.string() + suffix, ec);
    fs::copy_file(f.master, f.work, fs::copy_options::overwrite_existing);

    auto db = labdb::Database::open(f.work.string());
    for (const std::string& sql : fuzz::fields(data, size, 4)) {
        if (sql.empty()) continue;
        const labdb::Outcome out = db->execute(sql, 5);
        for (const auto& e : out.errors)
            fuzz::check(e.sqlstate != "HY000", "unexpected exception in the engine");
        if (!out.ok) fuzz::check(!out.errors.empty(), "failure without an entry");
        if (out.rows) {
            for (const auto& row : out.rows->rows)
                fuzz::check(row.size() == out.rows->columns.size(), "row width");
        }
        (void)labdb::trace::mask_secrets(sql);
    }
    return 0;
}
