// Crash safety of sample saves.
//
//   bench_crash_saves [--kills N] [--max-delay-ms MS] [--seed S] [--folder DIR] [--keep]
//
// Makes a station folder (settings, demo laboratory database) and then, N times (default 1000):
// starts the station in it as a child process - this same program with --station DIR: the real
// instrument and rack screens on the offscreen platform, the simulated instrument measuring at
// once, the real clock and event loop - waits until it is online with the standard passed and
// has started saving samples one after another, lets it run for a random time up to MS
// (default 1500), and kills it with SIGKILL. After every kill:
//   - every line of every CSV log is whole: each file ends in CR LF and reads as records of
//     exactly its header's columns ("half lines" otherwise);
//   - the database passes PRAGMA integrity_check;
//   - no result is half-saved: a PQ value stored by this run has its tracking row finished with
//     the same time stamp, and a finished tracking row has its value ("half-saved" otherwise);
//   - no result is in the database without its line in the results log (the station writes the
//     line first);
// and the next start must come up again (online, standard passed, saving) within 60 s. Racks
// of 20 samples are added when the free ones run out (the demo's PQ racks are held by another
// station); a rack held by a killed station is left as it is, and the next start takes it again.
//
// Prints the counts and exits with 1 when any check failed.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "data/globals.h"
#include "data/shared.h"
#include "instrument/form_test.h"
#include "instrument/station_logs.h"
#include "labdb/admin.h"
#include "labdb/database.h"
#include "platform/seams.h"
#include "platform/sim_comm_port.h"
#include "racks/form_rack.h"
#include "racks/form_search.h"
#include "racks/rack.h"
#include "shell/employee.h"
#include "shell/form_alert.h"
#include "shell/form_alert_yesno.h"
#include "shell/form_header.h"
#include "shell/forms.h"
#include "shell/screen_routines.h"

namespace {

// ---- The station (child) ----------------------------------------------------------------------

std::mt19937 g_rng;

int first_ready_tile() {
    for (int i = 0; i < Form_Rack::kTiles && i < the_Rack().Pos().Count(); ++i)
        if (the_Rack().Pos(i + 1).Status == "READY") return i;
    return -1;
}

// The technician: Yes to the reboot, the standard and the next sample; a rerun now and then.
void answer(QWidget* dialog) {
    dialog->show();
    if (auto* a = qobject_cast<Form_Alert*>(dialog)) {
        std::fprintf(stderr, "alert: %s\n", qPrintable(a->Message));
        a->lbl_ok_Click();
    } else if (auto* q = qobject_cast<Form_AlertYesNo*>(dialog)) {
        const bool rerun = q->Message.startsWith("Do you want to rerun");
        if (!rerun || g_rng() % 3 == 0 || first_ready_tile() < 0) {
            q->lbl_Yes_Click();
        } else {
            q->lbl_no_Click();
        }
    } else if (auto* s = qobject_cast<Form_Search*>(dialog)) {
        s->Timer1_Timer();
    }
    dialog->hide();
}

bool wait_for(const std::function<bool()>& done, int limit_ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limit_ms) return false;
        platform::pump_events();
    }
    return true;
}

int run_station(int argc, char** argv, const QString& folder) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type != QtDebugMsg && !msg.startsWith("This plugin does not support") &&
            !msg.startsWith("QStandardPaths"))
            std::fprintf(stderr, "%s\n", qPrintable(msg));
    });
    g_rng.seed(static_cast<unsigned>(getpid()));
    QDir::setCurrent(folder);
    Init_Colors();
    install_alert_presenter();
    the_Rack();
    g().Conn_String = "LABDB=" + QDir(folder).filePath("labdb.sqlite");
    the_Employee().Emp_Num = 1001;
    the_Employee().Full_name = QString("Maria Lopez");
    platform::set_serial_device_resolver([](int16_t) { return QString("sim"); });
    platform::set_modal_handler([](QWidget* d, QWidget*) { answer(d); });
    forms().set_test_factory([] { return std::make_unique<Form_Test>(); });
    forms().set_rack_factory([] { return std::make_unique<Form_Rack>(); });
    jxrsim::Options o;
    o.measure_ms = 0;
    o.holder.content = jxrsim::Content::Standard;
    platform::reset_sim_instrument(o);

    // The screens go before the application object does.
    struct ReleaseForms {
        ~ReleaseForms() {
            platform::set_modal_handler({});
            forms().release_all();
        }
    } release_forms;
    auto& st = dynamic_cast<Form_Test&>(forms().Test());
    auto& rack = dynamic_cast<Form_Rack&>(forms().Rack());
    st.Show();
    forms().Header().show();
    rack.Show(nullptr);
    st.img_Connect_Click(0);
    if (!st.is_online()) {
        std::fprintf(stderr, "not online\n");
        return 3;
    }
    int tile = first_ready_tile();
    if (tile < 0) {
        std::fprintf(stderr, "no ready sample on rack %s\n", qPrintable(the_Rack().Rack_Desc));
        return 4;
    }
    rack.lbl_sample_Click(static_cast<int16_t>(tile));
    if (!wait_for([&] { return st.stable_result() == nullptr; }, 30000) || !st.standard_passed()) {
        std::fprintf(stderr, "standard not passed\n");
        return 5;
    }
    std::printf("SAVING\n");
    std::fflush(stdout);
    while ((tile = first_ready_tile()) >= 0) {
        platform::sim_instrument().set_holder(
            jxrsim::Holder{jxrsim::Content::Sample, 50.0 + static_cast<double>(g_rng() % 900)});
        rack.lbl_sample_Click(static_cast<int16_t>(tile));
        st.img_Start_Click(0);
        if (!wait_for([&] { return st.stable_result() == nullptr; }, 30000)) return 6;
    }
    return 7;  // the rack is finished; the harness starts the station again
}

// ---- The harness (parent) ---------------------------------------------------------------------

struct Counts {
    int kills = 0, starts = 0, failed_starts = 0, finished_racks = 0;
    int half_lines = 0, integrity_failures = 0, half_saved = 0, unlogged = 0;
    long log_rows = 0, saved_results = 0;
};

std::string read_file(const std::string& path) {
    std::string out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        std::fclose(f);
    }
    return out;
}

// Records of a CSV file written with CR LF line ends; fields may be quoted and hold commas and
// line breaks. Returns false when the text is not whole records (an unterminated quote, text
// after a closing quote, or a last line without its line end).
bool read_csv(const std::string& text, std::vector<std::vector<std::string>>& records) {
    records.clear();
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        std::vector<std::string> rec;
        while (true) {
            std::string field;
            if (i < n && text[i] == '"') {
                ++i;
                while (true) {
                    if (i >= n) return false;
                    if (text[i] == '"') {
                        if (i + 1 < n && text[i + 1] == '"') {
                            field += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    field += text[i++];
                }
            } else {
                while (i < n && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
                    if (text[i] == '"') return false;
                    field += text[i++];
                }
            }
            rec.push_back(field);
            if (i < n && text[i] == ',') {
                ++i;
                continue;
            }
            if (i + 1 < n && text[i] == '\r' && text[i + 1] == '\n') {
                i += 2;
                break;
            }
            return false;  // a record that does not end in CR LF
        }
        records.push_back(std::move(rec));
    }
    return true;
}

size_t columns(const char* header) {
    size_t c = 1;
    for (const char* p = header; *p; ++p) c += *p == ',';
    return c;
}

// One log file: whole records, the header first, every row as wide as the header.
bool log_whole(const std::string& path, const char* header, long* rows,
               std::map<std::string, long>* per_sample) {
    const std::string text = read_file(path);
    if (text.empty()) return true;
    std::vector<std::vector<std::string>> records;
    if (!read_csv(text, records) || records.empty()) return false;
    const size_t width = columns(header);
    std::string first;
    for (size_t k = 0; k < records[0].size(); ++k) first += (k ? "," : "") + records[0][k];
    if (first != header) return false;
    for (size_t r = 1; r < records.size(); ++r) {
        if (records[r].size() != width) return false;
        if (per_sample) ++(*per_sample)[records[r][2]];
    }
    if (rows) *rows += static_cast<long>(records.size()) - 1;
    return true;
}

struct Db {
    sqlite3* h = nullptr;
    explicit Db(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &h, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(h);
            h = nullptr;
        }
        if (h) sqlite3_busy_timeout(h, 10000);
    }
    ~Db() { sqlite3_close(h); }
    // Rows of a query as texts (NULL as "\x01null").
    std::vector<std::vector<std::string>> rows(const std::string& sql,
                                               const std::vector<std::string>& binds = {}) {
        std::vector<std::vector<std::string>> out;
        sqlite3_stmt* s = nullptr;
        if (!h || sqlite3_prepare_v2(h, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "query failed: %s\n", h ? sqlite3_errmsg(h) : "no database");
            out.push_back({"\x01error"});
            return out;
        }
        for (size_t k = 0; k < binds.size(); ++k)
            sqlite3_bind_text(s, static_cast<int>(k + 1), binds[k].c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(s) == SQLITE_ROW) {
            std::vector<std::string> r;
            for (int c = 0; c < sqlite3_column_count(s); ++c) {
                const unsigned char* t = sqlite3_column_text(s, c);
                r.push_back(t ? reinterpret_cast<const char*>(t) : "\x01null");
            }
            out.push_back(std::move(r));
        }
        sqlite3_finalize(s);
        return out;
    }
};

std::string local_now_text() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return std::string(buf) + ".000";
}

// The checks after one kill; adds what it finds to the counts.
void check_folder(const std::string& folder, const std::string& since, Counts& c, bool verbose) {
    long rows = 0;
    std::map<std::string, long> logged;  // sample id -> rows in the results logs
    QDir results(QString::fromStdString(folder + "/Results"));
    for (const QString& name : results.entryList({"*.csv"}, QDir::Files)) {
        const std::string path = results.filePath(name).toStdString();
        if (!log_whole(path, instrument::kResultsHeader, &rows, &logged)) {
            ++c.half_lines;
            if (verbose) std::fprintf(stderr, "not whole: %s\n", path.c_str());
        }
    }
    if (!log_whole(folder + "/standard.csv", instrument::kStandardHeader, nullptr, nullptr)) {
        ++c.half_lines;
        if (verbose) std::fprintf(stderr, "not whole: standard.csv\n");
    }
    c.log_rows = rows;

    Db db(folder + "/labdb.sqlite");
    const auto integrity = db.rows("PRAGMA integrity_check");
    if (integrity.size() != 1 || integrity[0][0] != "ok") {
        ++c.integrity_failures;
        if (verbose)
            std::fprintf(stderr, "integrity_check: %s\n",
                         integrity.empty() ? "-" : integrity[0][0].c_str());
    }
    // A value stored since the harness began, and the tracking row it belongs to: both are
    // written in one transaction with one time stamp.
    const auto half = db.rows(
        "SELECT p.LAB_ID, p.RUN_NO, p.PQ, p.DATE_UPDATED, t.STATUS, t.DATE_COMPLETED "
        "FROM lab_testgroup_pq p LEFT JOIN lab_lab_tracking t ON t.LAB_ID = p.LAB_ID AND "
        "t.RUN_NO = p.RUN_NO AND t.TEST_GROUP = 'PQ' COLLATE NOCASE "
        "WHERE p.DATE_UPDATED >= ?1 AND p.PQ IS NOT NULL AND NOT (t.STATUS = 'DONE' AND "
        "t.DATE_COMPLETED = p.DATE_UPDATED AND p.DATE_COMPLETED = p.DATE_UPDATED) "
        "UNION ALL "
        "SELECT t.LAB_ID, t.RUN_NO, p.PQ, p.DATE_UPDATED, t.STATUS, t.DATE_COMPLETED "
        "FROM lab_lab_tracking t LEFT JOIN lab_testgroup_pq p ON t.LAB_ID = p.LAB_ID AND "
        "t.RUN_NO = p.RUN_NO "
        "WHERE t.TEST_GROUP = 'PQ' COLLATE NOCASE AND t.DATE_COMPLETED >= ?1 AND "
        "(p.PQ IS NULL OR p.DATE_UPDATED IS NOT t.DATE_COMPLETED)",
        {since});
    if (!half.empty()) {
        c.half_saved += static_cast<int>(half.size());
        if (verbose)
            for (const auto& r : half)
                std::fprintf(stderr, "half-saved: lab %s run %s\n", r[0].c_str(),
                             r.size() > 1 ? r[1].c_str() : "?");
    }
    // Every result saved since the harness began has its line in the results log.
    const auto saved = db.rows(
        "SELECT s.WORK_ORDER_NO, count(*) FROM lab_testgroup_pq p JOIN lab_samples s ON "
        "s.LAB_ID = p.LAB_ID WHERE p.DATE_UPDATED >= ?1 AND p.PQ IS NOT NULL "
        "GROUP BY s.WORK_ORDER_NO",
        {since});
    long saved_total = 0;
    for (const auto& r : saved) {
        if (r.size() < 2) continue;
        const long n = std::stol(r[1]);
        saved_total += n;
        if (logged[r[0]] < n) {
            c.unlogged += static_cast<int>(n - logged[r[0]]);
            if (verbose)
                std::fprintf(stderr, "saved without a log line: %s (%ld saved, %ld logged)\n",
                             r[0].c_str(), n, logged[r[0]]);
        }
    }
    c.saved_results = saved_total;
}

// At least two PQ racks with ready samples that no station holds.
void ensure_free_racks(const std::string& db_path, int& added) {
    int free = 0;
    for (const auto& r : labdb::admin::list_racks(db_path))
        if (r.test_group == "PQ" && r.ready > 0 && r.holder_station.empty()) ++free;
    while (free < 2) {
        labdb::admin::NewRack r;
        r.rack_desc = "CR-" + std::to_string(1000 + added++);
        r.test_group = "PQ";
        labdb::admin::add_rack(db_path, r);
        ++free;
    }
}

struct Child {
    pid_t pid = -1;
    int out = -1;
};

Child start_station(const char* self, const std::string& folder, const std::string& err_log) {
    int p[2];
    if (pipe(p) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(p[1], STDOUT_FILENO);
        const int e = open(err_log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (e >= 0) dup2(e, STDERR_FILENO);
        close(p[0]);
        close(p[1]);
        execl(self, self, "--station", folder.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(p[1]);
    return {pid, p[0]};
}

// Waits for the child's SAVING line; false when it ended or did not say it within the limit.
bool wait_saving(const Child& ch, int limit_ms) {
    std::string said;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (std::chrono::steady_clock::now() < end) {
        pollfd pfd{ch.out, POLLIN, 0};
        if (poll(&pfd, 1, 100) > 0) {
            char buf[256];
            const ssize_t n = read(ch.out, buf, sizeof buf);
            if (n <= 0) return false;
            said.append(buf, static_cast<size_t>(n));
            if (said.find("SAVING\n") != std::string::npos) return true;
        }
    }
    return false;
}

int run_harness(const char* self, int kills, int max_delay_ms, unsigned seed, std::string folder,
                bool keep) {
    QTemporaryDir temp;
    if (folder.empty()) {
        temp.setAutoRemove(!keep);
        folder = temp.path().toStdString();
    }
    QDir().mkpath(QString::fromStdString(folder + "/Results"));
    {
        QFile f(QString::fromStdString(folder + "/settings.txt"));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write("COM_PORT;1;x\nMIN_JXR_READING;10;x\nSTD_LO;700;x\nSTD_HI;800;x\n");
    }
    const std::string db_path = folder + "/labdb.sqlite";
    if (!QFile::exists(QString::fromStdString(db_path))) labdb::Database::init(db_path, true);
    // The demo's own PQ racks are taken by another station, so that this one works only on
    // racks of 20 that the harness adds (one screen of tiles each).
    {
        auto lab = labdb::Database::open(db_path);
        for (const auto& r : labdb::admin::list_racks(db_path))
            if (r.test_group == "PQ" && r.rack_desc.rfind("CR-", 0) != 0)
                lab->execute("exec labrack.dbo.rack_acquisition_upd @rack_id = " +
                                 std::to_string(r.rack_id) +
                                 ", @emp_num = 1002, @station = 'OTHER', @action = 'GET'",
                             20);
    }
    const std::string since = local_now_text();
    const std::string err_log = folder + "/station-stderr.log";
    std::printf("station folder %s, %d kills, random run time 0-%d ms, seed %u\n", folder.c_str(),
                kills, max_delay_ms, seed);

    std::mt19937 rng(seed);
    Counts c;
    int racks_added = 0;
    const auto t0 = std::chrono::steady_clock::now();
    while (c.kills < kills) {
        ensure_free_racks(db_path, racks_added);
        Child ch = start_station(self, folder, err_log);
        if (ch.pid < 0) {
            std::fprintf(stderr, "cannot start the station\n");
            return 2;
        }
        const bool saving = wait_saving(ch, 60000);
        int status = 0;
        if (!saving) {
            // Ended by itself (a finished rack) or never came up.
            if (waitpid(ch.pid, &status, WNOHANG) == ch.pid && WIFEXITED(status) &&
                WEXITSTATUS(status) == 7) {
                ++c.finished_racks;
            } else {
                ++c.failed_starts;
                std::fprintf(stderr, "start %d did not come up (see %s)\n",
                             c.starts + c.failed_starts, err_log.c_str());
                kill(ch.pid, SIGKILL);
                waitpid(ch.pid, &status, 0);
            }
            close(ch.out);
            if (c.failed_starts > 5) break;
            continue;
        }
        ++c.starts;
        std::this_thread::sleep_for(std::chrono::milliseconds(rng() % (max_delay_ms + 1)));
        kill(ch.pid, SIGKILL);
        waitpid(ch.pid, &status, 0);
        close(ch.out);
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
            ++c.kills;
        } else if (WIFEXITED(status) && WEXITSTATUS(status) == 7) {
            ++c.finished_racks;
        } else {
            ++c.failed_starts;
            std::fprintf(stderr, "the station ended on its own with status %d\n", status);
        }
        const Counts before = c;
        check_folder(folder, since, c, true);
        if (c.half_lines != before.half_lines || c.integrity_failures != before.integrity_failures)
            std::fprintf(stderr, "after kill %d: a check failed\n", c.kills);
        const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        if (killed && c.kills % 50 == 0)
            std::printf(
                "%5d kills  %6ld log rows  %6ld saved  half lines %d  half-saved %d  "
                "integrity failures %d  unlogged %d\n",
                c.kills, c.log_rows, c.saved_results, c.half_lines, c.half_saved,
                c.integrity_failures, c.unlogged);
        std::fflush(stdout);
    }
    const double minutes =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / 60;
    std::printf(
        "\nkills %d, starts %d (failed %d), racks finished %d, racks added %d, %.1f min\n"
        "results log rows %ld, results saved %ld\n"
        "half lines %d, integrity failures %d, half-saved results %d, saved without log line %d\n",
        c.kills, c.starts, c.failed_starts, c.finished_racks, racks_added, minutes, c.log_rows,
        c.saved_results, c.half_lines, c.integrity_failures, c.half_saved, c.unlogged);
    const bool ok = c.half_lines == 0 && c.integrity_failures == 0 && c.half_saved == 0 &&
                    c.unlogged == 0 && c.failed_starts == 0 && c.kills == kills;
    std::printf("%s\n", ok ? "every check passed" : "SOME CHECKS FAILED");
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--station") == 0)
        return run_station(argc, argv, QString::fromLocal8Bit(argv[2]));
    int kills = 1000, max_delay_ms = 1500;
    unsigned seed = static_cast<unsigned>(std::time(nullptr));
    std::string folder;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        if (a == "--kills" && has_value) {
            kills = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--max-delay-ms" && has_value) {
            max_delay_ms = std::max(0, std::atoi(argv[++i]));
        } else if (a == "--seed" && has_value) {
            seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else if (a == "--folder" && has_value) {
            folder = argv[++i];
        } else if (a == "--keep") {
            keep = true;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--kills N] [--max-delay-ms MS] [--seed S] [--folder DIR] "
                         "[--keep]\n",
                         argv[0]);
            return 2;
        }
    }
    return run_harness("/proc/self/exe", kills, max_delay_ms, seed, folder, keep);
}
