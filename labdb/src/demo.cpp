// Demo data for training, demonstrations and tests: employees with documented passwords, the
// document register, the station software's settings, racks of every kind of position and an
// open instrument batch. Loaded once; a second load leaves the file as it is.
#include <cstdio>

#include "data_ops.h"
#include "engine.h"
#include "procedures.h"

namespace labdb::engine {

namespace {

using data::SampleSpec;
using data::TestSpec;

// One rack position to build. It holds the slot number, the status and priority of its last run,
// the number of runs its test gets, the picture flag copied to the sample, and the weights copied
// to the test rows.
struct Position {
    int pos;
    std::string status;    // READY, DONE, PENDING
    std::string priority;  // NORMAL, RUSH, CRITICAL, URGENT, RETEST
    // Runs before the last one are written as finished runs with a NORMAL priority.
    int run = 1;
    int dopicture = 0;
    // The desired weight is set on every run. weight is recorded only by the last run, while
    // earlier runs record the desired weight as their weight.
    std::optional<std::string> desired_weight = std::nullopt;
    std::optional<std::string> weight = std::nullopt;
};

// Writes demo racks through the data layer and hands out consecutive lab ids and work order
// numbers from its own counters. Both counters start at fixed values, so a second builder would
// repeat the first one's ids.
class DemoBuilder {
  public:
    explicit DemoBuilder(sql::Connection& c) : c_(c) {}

    // A rack of `group` whose positions hold new samples.
    void rack(const std::string& desc, const std::string& lab, const std::string& group,
              const std::string& day, const std::vector<Position>& positions) {
        // The rack's time is the day at a fixed morning hour; each sample's received time is
        // derived separately in sample().
        int64_t rack_id = data::insert_rack(c_, desc, lab, group, day + " 07:30:00");
        for (const auto& p : positions) {
            // The sample comes first because both the position and the tests refer to its new lab
            // id.
            int64_t lab_id = sample(lab, day, p);
            data::insert_position(c_, rack_id, p.pos, lab_id);
            tests(lab_id, group, day, p);
        }
    }

    // A rack of another test group over samples that exist already (a sample goes to one rack
    // per test group).
    void rack_over(const std::string& desc, const std::string& group, const std::string& day,
                   const std::vector<std::pair<int64_t, Position>>& positions) {
        // The laboratory code is fixed here, so the rack always belongs to that laboratory.
        int64_t rack_id = data::insert_rack(c_, desc, "VELTRA", group, day + " 07:45:00");
        // No sample is created; the lab ids must come from earlier rack() calls, and lab_ids()
        // does not grow.
        for (const auto& [lab_id, p] : positions) {
            data::insert_position(c_, rack_id, p.pos, lab_id);
            tests(lab_id, group, day, p);
        }
    }

    // Lab ids in creation order across all rack() calls.
    const std::vector<int64_t>& lab_ids() const { return lab_ids_; }

  private:
    // Worked example for the first call: the lab id is 2503101 and the work order is 07310001,
    // because the counter is raised before formatting. 2503101 % 50 = 1 and 2503101 % 3 = 0, so
    // the sample is received at 08:01:00. 2503101 % 7 = 6 picks the last component, and 2503101 %
    // 4 = 1 picks the second customer.
    int64_t sample(const std::string& lab, const std::string& day, const Position& p) {
        static const char* const components[] = {"ENG", "HYD", "TRN", "GBX", "CMP", "FDR", "TUR"};
        static const char* const customers[] = {"North Quarry Ltd", "Harbor Logistics",
                                                "Rivermill Power", "Stonebridge Mining"};
        int64_t lab_id = next_lab_id_++;
        ++next_wo_;
        char wo[16];
        std::snprintf(wo, sizeof wo, "%08lld", static_cast<long long>(next_wo_));
        char received[32];
        // The minute stays within 0–49 and the hour within 8–10, so any lab id gives a valid time.
        int minute = static_cast<int>(lab_id % 50);
        std::snprintf(received, sizeof received, "%s %02d:%02d:00", day.c_str(),
                      8 + static_cast<int>(lab_id % 3), minute);
        SampleSpec s;
        s.lab_id = lab_id;
        s.lab_code = lab;
        s.work_order_no = wo;
        s.component_code = components[lab_id % 7];
        s.customer = customers[lab_id % 4];
        s.received = received;
        // RETEST is only a test priority; the sample itself is stored as NORMAL.
        s.priority = p.priority == "RETEST" ? "NORMAL" : p.priority;
        s.dopicture = p.dopicture;
        data::insert_sample(c_, s);
        lab_ids_.push_back(lab_id);
        return lab_id;
    }

    // Writes runs 1 to p.run of the group's test. Example: with run = 3, READY and RETEST, runs 1
    // and 2 are DONE and NORMAL, and run 3 is READY and RETEST. Run 1 is ROUTINE; runs 2 and 3 are
    // REDO and carry a technician comment.
    void tests(int64_t lab_id, const std::string& group, const std::string& day,
               const Position& p) {
        for (int run = 1; run <= p.run; ++run) {
            bool last = run == p.run;
            TestSpec t;
            t.lab_id = lab_id;
            t.test_group = group;
            t.run_no = run;
            t.status = last ? p.status : "DONE";
            t.priority = last ? p.priority : (p.priority == "RETEST" ? "NORMAL" : p.priority);
            t.test_class = run == 1 ? "ROUTINE" : "REDO";
            if (run > 1) t.comments = "Test inserted by technician (Maria Lopez)";
            t.desired_weight = p.desired_weight;
            // Earlier runs record the desired weight, so only the last run can be left without a
            // weight.
            t.weight = last ? p.weight : p.desired_weight;
            t.added = day + " 07:30:00";
            data::insert_test(c_, t);
            // READY runs get no stored result. DONE and PENDING runs get one, and a pending run
            // gets it without a completion date.
            if (t.status != "READY") result(lab_id, group, run, t.status, day);
        }
    }

    // A stored result for a finished run, saved by technician 1001.
    void result(int64_t lab_id, const std::string& group, int run, const std::string& status,
                const std::string& day) {
        // The time moves with the run: run 1 at 10:07, run 2 at 10:14, run 3 at 10:21.
        char at_buf[40];
        std::snprintf(at_buf, sizeof at_buf, "%s 10:%02d:00", day.c_str(), run * 7 % 60);
        std::string at = at_buf;
        // The empty string becomes NULL through nullif in the statements below, so only DONE runs
        // receive a completion date.
        std::string completed = status == "DONE" ? at : "";
        // Each branch is an UPDATE keyed on lab id and run number. It changes no row unless the
        // group's table already holds a row for that run.
        if (group == "PQ") {
            // The PQ value stays within 20 to 499. For lab id 2503101 and run 1, (2503101·37 + 11)
            // % 480 = 188, which gives a value of 208.
            c_.prepare(
                  "UPDATE lab_testgroup_pq SET PQ = ?, EMP_NUM = 1001, DATE_UPDATED = ?, "
                  "DATE_COMPLETED = nullif(?, '') WHERE LAB_ID = ? AND RUN_NO = ?")
                .bind_all(static_cast<int64_t>(20 + (lab_id * 37 + run * 11) % 480), at, completed,
                          lab_id, static_cast<int64_t>(run))
                .run();
        } else if (group == "PrtCount") {
            // Only the three smallest particle sizes vary with the lab id: PC2 within 1000–1899,
            // PC5 within 300–499 and PC15 within 40–69. The larger sizes are fixed.
            c_.prepare(
                  "UPDATE lab_testgroup_prtcount SET INSTRUMENT_ID = 'PC002', FILE_NAME = "
                  "'USER_INTERFACE', METHOD = 'ISO4406', SAMPLE_VOLUME = 10, FACTOR_VOLUME = 1, "
                  "PC2 = ?, PC5 = ?, PC15 = ?, PC25 = 12, PC50 = 3, PC100 = 1, PC200 = 0, "
                  "EMP_NUM = 1001, DATE_UPDATED = ?, DATE_COMPLETED = nullif(?, '') "
                  "WHERE LAB_ID = ? AND RUN_NO = ?")
                .bind_all(static_cast<int64_t>(1000 + lab_id % 900),
                          static_cast<int64_t>(300 + lab_id % 200),
                          static_cast<int64_t>(40 + lab_id % 30), at, completed, lab_id,
                          static_cast<int64_t>(run))
                .run();
        } else if (group == "SCREEN") {
            // The screening findings are fixed; only the dates and the keys vary.
            c_.prepare(
                  "UPDATE lab_testgroup_screen SET APPEARANCE = 'NORML', ODOR = 'NORML', "
                  "BABBITT = 'NONE', WHITE_METAL = 'NONE', PRECIPITATE = 'NONE', SILT = 'VLITE', "
                  "DEBRIS = 'NONE', DIRT = 'NONE', H2O_EMUL = 'NEG', H2O_FREE = 'NEG', "
                  "STATUS_VISUAL = 0, STATUS_SPAT = 0, STATUS_IMAGE = 0, EMP_NUM = 1001, "
                  "DATE_UPDATED = ?, DATE_COMPLETED = nullif(?, '') WHERE LAB_ID = ? AND RUN_NO = "
                  "?")
                .bind_all(at, completed, lab_id, static_cast<int64_t>(run))
                .run();
        } else {
            // Every group other than PQ, PrtCount and SCREEN lands here. KF goes to the kf table
            // and any other group to the tbn table. The result lies within 10 to 99.
            c_.prepare(std::string("UPDATE lab_testgroup_") + (group == "KF" ? "kf" : "tbn") +
                       " SET RESULT = ?, EMP_NUM = 1001, DATE_UPDATED = ?, DATE_COMPLETED = "
                       "nullif(?, '') WHERE LAB_ID = ? AND RUN_NO = ?")
                .bind_all(static_cast<int64_t>(lab_id % 90 + 10), at, completed, lab_id,
                          static_cast<int64_t>(run))
                .run();
        }
        // After the group's table is updated, the tracking row of the same run receives the same
        // technician and completion date.
        c_.prepare(
              "UPDATE lab_lab_tracking SET EMP_NUM = 1001, DATE_COMPLETED = nullif(?, '') "
              "WHERE LAB_ID = ? AND TEST_GROUP = ? AND RUN_NO = ?")
            .bind_all(completed, lab_id, group, static_cast<int64_t>(run))
            .run();
    }

    sql::Connection& c_;
    // Starting values of the counters; each sample() call raises both by one.
    int64_t next_lab_id_ = 2503101;
    int64_t next_wo_ = 7310000;
    std::vector<int64_t> lab_ids_;
};

// Shorthand for a single-run position; the run count, picture flag and weights keep their
// defaults.
Position ready(int pos, const std::string& priority = "NORMAL") {
    return {pos, "READY", priority};
}
Position done(int pos, const std::string& priority = "NORMAL") {
    return {pos, "DONE", priority};
}

// Inserts one admin supervisor, technicians reporting to that supervisor, one dismissed
// technician, and a technician of a second laboratory who has no supervisor. Each employee gets
// the password given in the call.
void employees(sql::Connection& c) {
    // The arguments come in this order: number, first and last name, laboratory, function group,
    // job, function, supervisor, admin flag, dismissed flag, password.
    auto emp = [&](int64_t num, const char* first, const char* last, const char* lab,
                   const char* group, const char* job, const char* func, std::optional<int64_t> sup,
                   bool admin, bool dismissed, const char* password) {
        admin::Employee e;
        e.emp_num = num;
        e.first_name = first;
        e.last_name = last;
        e.lab_code = lab;
        e.func_group = group;
        e.job_desc = job;
        e.tuv_func = func;
        e.supervisor_id = sup;
        e.is_admin = admin;
        e.dismissed = dismissed;
        data::insert_employee(c, e, password, false);
    };
    emp(1003, "Anna", "Schmidt", "VELTRA", "OIL", "Laboratory Supervisor", "SUPERVISOR",
        std::nullopt, true, false, "pq-admin-1");
    emp(1001, "Maria", "Lopez", "VELTRA", "OIL", "Laboratory Technician", "TECH", 1003, false,
        false, "pq-demo-1");
    emp(1002, "Tom", "Becker", "VELTRA", "OIL", "Laboratory Technician", "TECH", 1003, false, false,
        "pq-demo-2");
    emp(1005, "Lena", "Novak", "VELTRA", "WEAR", "Senior Technician", "TECH", 1003, false, false,
        "pq-demo-3");
    emp(1004, "Paul", "Weber", "VELTRA", "OIL", "Laboratory Technician", "TECH", 1003, false, true,
        "pq-gone-1");
    // Another laboratory; its technician's password equals one of VELTRA's on purpose: the
    // laboratory code decides.
    emp(2001, "Ola", "Hansen", "NORDAL", "OIL", "Laboratory Technician", "TECH", std::nullopt,
        false, false, "pq-demo-1");
}

void documents_and_settings(sql::Connection& c) {
    // Document test groups are stored as lists with each group ended by ';', and one document
    // covers two groups. One document has a NULL type. TBN has both a directory for one instrument
    // and a directory with a NULL instrument.
    c.exec(R"SQL(
INSERT INTO sop_documents (DOC_ID, DOC_TYPE, TITLE, Test_Group, REVISION) VALUES
    ('LWI-PQ-001', 'pdf', 'PQ index with the particle quantifier', 'PQ;XPQ;', 'C'),
    ('LWI-PC-002', 'pdf', 'Particle count by light obscuration', 'PrtCount;', 'B'),
    ('LWI-SCR-003', 'pdf', 'Visual screening of used oils', 'SCREEN;', 'A'),
    ('LWI-KF-004', 'docx', 'Water by Karl Fischer titration', 'KF;', 'D'),
    ('LWI-TBN-005', NULL, 'Base number (draft, not released)', 'TBN;', 'A');
INSERT INTO labrack_lab_software (SOFTWARE_ID, NAME, DESCRIPTION, VERSION) VALUES
    (3, 'JXR', 'PQ instrument station', '2.4'),
    (4, 'PC002', 'Particle counter station', '1.9');
INSERT INTO labrack_lab_software_settings (SOFTWARE_ID, SETTING, VALUE, DESCRIPTION, TYPE) VALUES
    (3, 'COM_PORT', '1', 'serial port of the instrument', 'NORMAL'),
    (3, 'MIN_JXR_READING', '10', 'smallest reading taken as a result', 'NORMAL'),
    (3, 'STD_LO', '730', 'lowest passing reading of the 750 standard', 'NORMAL'),
    (3, 'STD_HI', '770', 'highest passing reading of the 750 standard', 'NORMAL'),
    (3, 'SERVICE_MODE', '0', 'service functions of the instrument', 'SERVICE'),
    (4, 'COM_PORT', '2', 'serial port of the counter', 'NORMAL');
INSERT INTO labrack_batchfile_location (INSTRUMENT_ID, TEST_GROUP, DIRECTORY) VALUES
    (NULL, 'KF', '/srv/lab/batches/kf/'),
    ('TBN01', 'TBN', '/srv/lab/batches/tbn01/'),
    (NULL, 'TBN', '/srv/lab/batches/tbn/'),
    (NULL, 'TAN Auto', '/srv/lab/batches/tan/');
)SQL");
}

}  // namespace

// Loads every demo row in one transaction. It returns without writing if the marker row exists,
// and it throws runtime_error if any employee or rack exists already. Otherwise it writes
// employees, documents and settings, racks, then batches, and finally the marker.
void load_demo(sql::Connection& c) {
    sql::Transaction tx(c);
    {
        auto s = c.prepare("SELECT value FROM labdb_meta WHERE key = 'demo_loaded'");
        // Nothing has been written yet, so returning here leaves the file as it was.
        if (s.step()) return;  // loaded before
        // Adding the two counts lets one row tell whether either table has rows.
        auto any = c.prepare(
            "SELECT (SELECT count(*) FROM korvo_employees) + "
            "(SELECT count(*) FROM labrack_racks)");
        any.step();
        if (any.column_int(0) > 0)
            throw std::runtime_error(
                "The database holds data already; demo data is only loaded into a new database.");
    }
    employees(c);
    documents_and_settings(c);

    // One builder serves every rack, so lab ids run on from 2503101 in the order of the rack()
    // calls below.
    DemoBuilder b(c);
    // A full rack with every priority, reruns (runs 2 and 3), finished and pending positions.
    std::vector<Position> first;
    // Positions 1–8 are plain READY. Positions 12 and 13 get 2 and 3 runs, 17 is PENDING, 18 has a
    // finished rerun, and 19 carries the picture flag.
    for (int p = 1; p <= 8; ++p) first.push_back(ready(p));
    first.push_back(ready(9, "RUSH"));
    first.push_back(ready(10, "CRITICAL"));
    first.push_back(ready(11, "URGENT"));
    first.push_back({12, "READY", "RETEST", 2});
    first.push_back({13, "READY", "RETEST", 3});
    first.push_back(done(14));
    first.push_back(done(15));
    first.push_back(done(16, "RUSH"));
    first.push_back({17, "PENDING", "NORMAL"});
    first.push_back({18, "DONE", "RETEST", 2});
    first.push_back({19, "READY", "NORMAL", 1, 1});
    first.push_back(ready(20));
    b.rack("PQ-0101", "VELTRA", "PQ", "2025-03-10", first);
    // A copy of the first rack's 20 ids, where index 0 is position 1. The particle-count rack
    // below reuses these ids.
    std::vector<int64_t> first_ids = b.lab_ids();

    // More than 20 positions.
    std::vector<Position> big;
    // The %6 test comes first. Positions 6, 12, 18 and 24 are READY with RUSH, 23 and 25 are DONE,
    // and the rest are READY.
    for (int p = 1; p <= 25; ++p)
        big.push_back(p % 6 == 0 ? ready(p, "RUSH") : (p > 22 ? done(p) : ready(p)));
    b.rack("PQ-0102", "VELTRA", "PQ", "2025-03-10", big);

    // Gaps between positions.
    b.rack("PQ-0103", "VELTRA", "PQ", "2025-03-11",
           {ready(3), done(7), ready(12, "URGENT"), {18, "PENDING", "NORMAL"}});

    // A finished rack (not outstanding).
    b.rack("PQ-0104", "VELTRA", "PQ", "2025-03-09",
           {done(1), done(2), done(3), {4, "DONE", "RETEST", 2}});

    // A small rack of urgent work only.
    b.rack("PQ-0105", "VELTRA", "PQ", "2025-03-11",
           {ready(1, "CRITICAL"), ready(2, "URGENT"), ready(3, "CRITICAL"), ready(4, "URGENT"),
            ready(5, "CRITICAL")});

    // Other test groups. The particle count rack holds the first PQ rack's first twelve samples.
    std::vector<std::pair<int64_t, Position>> pc;
    // Positions 1–3 are DONE and 9 is RUSH. These samples now carry both a PQ test and a PrtCount
    // test.
    for (int p = 1; p <= 12; ++p)
        pc.push_back({first_ids[static_cast<size_t>(p - 1)],
                      p <= 3 ? done(p) : ready(p, p == 9 ? "RUSH" : "NORMAL")});
    b.rack_over("PC-0201", "PrtCount", "2025-03-10", pc);
    // This rack gets new samples of its own, numbered after those of all earlier racks.
    b.rack("PC-0202", "VELTRA", "PrtCount", "2025-03-11",
           {ready(1), ready(2, "URGENT"), {3, "READY", "RETEST", 2}, ready(4)});

    // Position 6 carries the picture flag, and positions 3 and 8 are finished and get stored
    // screening results.
    b.rack("SCR-0301", "VELTRA", "SCREEN", "2025-03-10",
           {ready(1),
            ready(2),
            done(3),
            ready(4, "RUSH"),
            ready(5),
            {6, "READY", "NORMAL", 1, 1},
            ready(7),
            done(8),
            ready(9),
            ready(10)});

    // Every KF position asks for 0.50, but only positions 1–3 get a weight. These are the three
    // samples the open batch below copies with their weights.
    std::vector<Position> kf;
    for (int p = 1; p <= 8; ++p) {
        Position x = ready(p, p == 5 ? "RUSH" : "NORMAL");
        x.desired_weight = "0.50";
        if (p <= 3) x.weight = "0.512";
        kf.push_back(x);
    }
    b.rack("KF-0401", "VELTRA", "KF", "2025-03-10", kf);

    std::vector<Position> tbn;
    for (int p = 1; p <= 6; ++p) {
        // Position 6 is the only finished TBN test, so it is the only one that gets a result in
        // the tbn table.
        Position x = p == 6 ? done(p) : ready(p);
        x.desired_weight = "2.00";
        tbn.push_back(x);
    }
    b.rack("TBN-0501", "VELTRA", "TBN", "2025-03-11", tbn);

    // Another laboratory's rack: never offered to VELTRA's stations.
    b.rack("NPQ-0901", "NORDAL", "PQ", "2025-03-10", {ready(1), ready(2, "RUSH"), ready(3)});

    // An open Karl Fischer batch of the KF rack's weighed samples.
    c.exec(R"SQL(
INSERT INTO labrack_instrument_batch_log (BATCH_ID, BATCH_NAME, INSTRUMENT_ID, TEST_GROUP, LAB_CODE,
    SAMPLE_COUNT, DATE_CREATED, DATE_UPDATED) VALUES
    (501, 'KF01_20250310_1', 'KF01', 'KF', 'VELTRA', 3, '2025-03-10 11:00:00', '2025-03-10 11:05:00'),
    (500, 'KF01_20250307_1', 'KF01', 'KF', 'VELTRA', 2, '2025-03-07 09:00:00', '2025-03-07 09:30:00');
UPDATE labrack_instrument_batch_log SET DATE_COMPLETED = '2025-03-07 12:00:00',
    fileName = 'KF01_20250307_1.csv', COMPLETED_BY = 'labdb:Set_Batch_Closed' WHERE BATCH_ID = 500;
INSERT INTO labrack_instrument_batch_samples (BATCH_ID, POSITION, SAMPLE_ID, SAMPLE_TYPE, WEIGHT, EMP_NUM)
    SELECT 501, p.POSITION, s.WORK_ORDER_NO, 'SAMPLE', t.WEIGHT, 1002
    FROM labrack_racks r JOIN labrack_rack_positions p ON p.RACK_ID = r.RACK_ID
    JOIN lab_samples s ON s.LAB_ID = p.LAB_ID
    JOIN lab_lab_tracking t ON t.LAB_ID = s.LAB_ID AND t.TEST_GROUP = 'KF'
    WHERE r.RACK_DESC = 'KF-0401' AND p.POSITION <= 3;
INSERT INTO labrack_instrument_batch_samples (BATCH_ID, POSITION, SAMPLE_ID, SAMPLE_TYPE, WEIGHT, EMP_NUM)
    VALUES (500, 1, 'KF-STD', 'STD', '0.250', 1002), (500, 2, '07310050', 'SAMPLE', '0.498', 1002);
)SQL");
    // The marker is written last, so a load that throws at any earlier step never writes it.
    c.exec(
        "INSERT INTO labdb_meta (key, value) VALUES ('demo_loaded', datetime('now','localtime'))");
    tx.commit();
}

}  // namespace labdb::engine
