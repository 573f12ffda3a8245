// Instrument batch procedures of the labrack database. A batch is an ordered list of sample
// slots that one instrument runs as one batch file; it is open until it is closed under the
// name of its file. Every procedure answers with ERROR (0 = done) and MESSAGE.
#include "procedures.h"
#include "text_util.h"

namespace labdb::procs {

namespace {

// The batch lists travel as one text: a leading comma, the items separated by commas, and two
// trailing commas (",A1,B2,,"). Returns nullopt when the text does not have that form.
std::optional<std::vector<std::string>> split_list(const std::string& list) {
    // The shortest accepted text is ",,," (size 3), which gives one empty item; ",," is rejected.
    if (list.size() < 3 || list.front() != ',' || list.compare(list.size() - 2, 2, ",,") != 0)
        return std::nullopt;
    // Strips the leading comma and both trailing commas: ",A1,B2,," (size 8) gives substr(1, 5) =
    // "A1,B2".
    std::string inner = list.substr(1, list.size() - 3);
    std::vector<std::string> items;
    size_t start = 0;
    // Every comma starts a new item, so empty slots survive: "A,,B" gives "A", "" and "B", each
    // trimmed.
    while (true) {
        size_t comma = inner.find(',', start);
        items.push_back(text::trim(
            inner.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return items;
}

// A batch counts as closed once it has either a completion date or a file name.
struct Batch {
    int64_t id = 0;
    std::string name;
    bool closed = false;
};

std::optional<Batch> find_batch(sql::Connection& db, int64_t id) {
    auto s = db.prepare(
        "SELECT BATCH_ID, ifnull(BATCH_NAME, ''), DATE_COMPLETED IS NOT NULL OR fileName IS NOT "
        "NULL "
        "FROM labrack_instrument_batch_log WHERE BATCH_ID = ?");
    s.bind(1, id);
    if (!s.step()) return std::nullopt;
    // A null BATCH_NAME reads as "", and the closed flag is the 0/1 result of the OR in the
    // SELECT.
    return Batch{s.column_int(0), s.column_text(1), s.column_int(2) != 0};
}

// labrack.dbo.get_batch_samples: the slots of a batch (by id, or the instrument's open batch of
// the test group), in position order. No rows when there is no such batch or it is empty.
void get_batch_samples(Context& c) {
    // The columns are declared first, so a call that finds nothing still returns an empty set with
    // the right shape.
    c.result({"ERROR", "MESSAGE", "BATCH_ID", "BATCH_NAME", "POSITION", "SAMPLE_ID", "SAMPLE_TYPE",
              "WEIGHT", "EMP_NUM"});
    std::optional<int64_t> id = c.opt_int("batch_id");
    // Without an id, the newest open batch (highest BATCH_ID) for this lab, instrument and test
    // group is used; if there is none, the empty result stands.
    if (!id) {
        auto s = c.db.prepare(
            "SELECT BATCH_ID FROM labrack_instrument_batch_log WHERE DATE_COMPLETED IS NULL AND "
            "fileName IS NULL AND LAB_CODE = ? COLLATE labdb_ci AND INSTRUMENT_ID = ? COLLATE "
            "labdb_ci AND TEST_GROUP = ? COLLATE labdb_ci ORDER BY BATCH_ID DESC LIMIT 1");
        s.bind_all(text::trim(c.text("lab_code")), text::trim(c.text("instrument_id")),
                   text::trim(c.text("test_group")));
        if (!s.step()) return;
        id = s.column_int(0);
    }
    // The inner join yields no rows for an unknown id or a batch without slots, so those cases
    // look the same to the caller.
    auto s = c.db.prepare(
        "SELECT 0, NULL, b.BATCH_ID, b.BATCH_NAME, s.POSITION, s.SAMPLE_ID, s.SAMPLE_TYPE, "
        "s.WEIGHT, s.EMP_NUM FROM labrack_instrument_batch_log b "
        "JOIN labrack_instrument_batch_samples s ON s.BATCH_ID = b.BATCH_ID "
        "WHERE b.BATCH_ID = ? ORDER BY s.POSITION");
    s.bind(1, *id);
    while (s.step()) {
        std::vector<Value> row;
        // The loop bound 9 must match both the SELECT list and the declared result columns.
        for (int i = 0; i < 9; ++i) row.push_back(s.column(i));
        c.add_row(std::move(row));
    }
}

// labrack.dbo.set_batch_samples: saves the whole slot list of a batch (a new batch when
// @batch_id is null). Reply: ERROR, MESSAGE, BATCH_ID, BATCH_NAME.
// Errors: 1 lists malformed or of different lengths, 2 no such batch, 3 batch closed, 4 a weight
// is no number, 5 an employee number is no number.
void set_batch_samples(Context& c) {
    c.result({"ERROR", "MESSAGE", "BATCH_ID", "BATCH_NAME"});
    // Refusals echo the caller's raw batch_id, which may be null, with no name. They add a row but
    // do not raise, so the engine still commits.
    auto refuse = [&](int64_t error, const std::string& message) {
        c.add_row({Value(error), Value(message), c.arg("batch_id"), Value()});
    };
    auto ids = split_list(c.text("sample_id"));
    auto types = split_list(c.text("sample_type"));
    auto weights = split_list(c.text("weight"));
    auto emps = split_list(c.text("emp_num"));
    // The four lists must be parallel: one entry per slot, all the same length.
    if (!ids || !types || !weights || !emps || types->size() != ids->size() ||
        weights->size() != ids->size() || emps->size() != ids->size()) {
        refuse(1, "The sample lists are malformed or of different lengths.");
        return;
    }
    std::vector<Value> weight_values, emp_values;
    // Both converted lists are built, and every position validated, before the first write, so a
    // refusal leaves the database untouched even though the transaction commits.
    for (size_t i = 0; i < ids->size(); ++i) {
        const std::string& w = (*weights)[i];
        // An empty weight becomes NULL; a numeric one is stored as the text given; the weight is
        // checked before the employee number, so at a position where both are bad, error 4 is
        // reported.
        if (w.empty()) {
            weight_values.emplace_back();
        } else if (text::looks_numeric(w)) {
            weight_values.emplace_back(w);
        } else {
            refuse(4, "The weight '" + w + "' at position " + std::to_string(i + 1) +
                          " is not a number.");
            return;
        }
        const std::string& e = (*emps)[i];
        if (e.empty()) {
            emp_values.emplace_back();
        } else if (text::all_digits(e)) {
            // all_digits has already rejected signs and other characters, so stoll only sees
            // digits here.
            emp_values.emplace_back(static_cast<int64_t>(std::stoll(e)));
        } else {
            refuse(5, "The employee number '" + e + "' at position " + std::to_string(i + 1) +
                          " is not a number.");
            return;
        }
    }
    // One timestamp serves as the creation date, the update date and the default name's day.
    std::string now = now_text();
    std::optional<std::string> name = c.opt_text("batch_name");
    std::optional<int64_t> id = c.opt_int("batch_id");
    Batch batch;
    if (id) {
        auto found = find_batch(c.db, *id);
        if (!found) {
            refuse(2, "Batch " + std::to_string(*id) + " does not exist.");
            return;
        }
        // Existence is checked before the closed state, so an unknown id gives error 2, never 3.
        if (found->closed) {
            refuse(3, "Batch " + std::to_string(*id) + " is closed.");
            return;
        }
        batch = *found;
        // A blank or null @batch_name keeps the stored name.
        if (name) batch.name = *name;
    } else {
        c.db.prepare(
                "INSERT INTO labrack_instrument_batch_log (INSTRUMENT_ID, TEST_GROUP, LAB_CODE, "
                "DATE_CREATED) VALUES (?, ?, ?, ?)")
            .bind_all(text::trim(c.text("instrument_id")), text::trim(c.text("test_group")),
                      text::trim(c.text("lab_code")), now)
            .run();
        // The new id goes into the default name below: instrument ICP1 and id 42 give
        // ICP1_yyyymmdd_42, from characters 0–3, 5–6 and 8–9 of now_text.
        batch.id = c.db.last_insert_rowid();
        // Default name: instrument, day and batch id.
        batch.name = name
                         ? *name
                         : text::trim(c.text("instrument_id")) + "_" + now.substr(0, 4) +
                               now.substr(5, 2) + now.substr(8, 2) + "_" + std::to_string(batch.id);
    }
    // The whole slot list is replaced: old slots are deleted and each position from 1 to n is
    // inserted again, so slots missing from the new list disappear.
    c.db.prepare("DELETE FROM labrack_instrument_batch_samples WHERE BATCH_ID = ?")
        .bind_all(batch.id)
        .run();
    // Only slots with a sample id count, but empty slots still get a row with a NULL SAMPLE_ID:
    // ",A,,B,," stores 3 slots and a SAMPLE_COUNT of 2.
    int64_t filled = 0;
    for (size_t i = 0; i < ids->size(); ++i) {
        const std::string& sid = (*ids)[i];
        if (!sid.empty()) ++filled;
        auto ins = c.db.prepare(
            "INSERT INTO labrack_instrument_batch_samples (BATCH_ID, POSITION, SAMPLE_ID, "
            "SAMPLE_TYPE, WEIGHT, EMP_NUM) VALUES (?, ?, ?, ?, ?, ?)");
        // Positions are 1-based and follow the order of the lists.
        ins.bind(1, batch.id).bind(2, static_cast<int64_t>(i + 1));
        ins.bind(3, sid.empty() ? Value() : Value(sid));
        ins.bind(4, (*types)[i].empty() ? Value() : Value((*types)[i]));
        ins.bind(5, weight_values[i]).bind(6, emp_values[i]);
        ins.run();
    }
    // For a new batch, this is where BATCH_NAME is first set; the insert above left it unset.
    c.db.prepare(
            "UPDATE labrack_instrument_batch_log SET BATCH_NAME = ?, SAMPLE_COUNT = ?, "
            "DATE_UPDATED = ? WHERE BATCH_ID = ?")
        .bind_all(batch.name, filled, now, batch.id)
        .run();
    // The reply's batch id and name let a caller that passed a null batch_id learn the new batch.
    c.add_row({Value(int64_t{0}), Value(std::string("SAVED")), Value(batch.id), Value(batch.name)});
}

// labrack.dbo.set_Batch_Sample_del: deletes one slot of an open batch. Errors: 1 no such slot,
// 3 batch closed.
void delete_batch_sample(Context& c) {
    c.result({"ERROR", "MESSAGE"});
    std::optional<int64_t> id = c.opt_int("batch_id");
    std::optional<int64_t> position = c.opt_int("position");
    // A null id skips the look-up, and an unknown batch falls through to error 1 like a missing
    // slot.
    auto batch = id ? find_batch(c.db, *id) : std::nullopt;
    if (batch && batch->closed) {
        c.add_row({Value(int64_t{3}), Value("Batch " + std::to_string(*id) + " is closed.")});
        return;
    }
    // A batch with a null position also falls through to error 1, which then names the position as
    // "(none)".
    if (batch && position) {
        c.db.prepare(
                "DELETE FROM labrack_instrument_batch_samples WHERE BATCH_ID = ? AND POSITION = ?")
            .bind_all(*id, *position)
            .run();
        // changes() tells whether a slot at that position existed; remaining slots keep their
        // numbers, so the list is left with a gap.
        if (c.db.changes() > 0) {
            // count(SAMPLE_ID) skips NULLs, matching the "filled" rule used when saving the list.
            c.db.prepare(
                    "UPDATE labrack_instrument_batch_log SET SAMPLE_COUNT = (SELECT "
                    "count(SAMPLE_ID) "
                    "FROM labrack_instrument_batch_samples WHERE BATCH_ID = ?1), DATE_UPDATED = ?2 "
                    "WHERE BATCH_ID = ?1")
                .bind_all(*id, now_text())
                .run();
            c.add_row({Value(int64_t{0}), Value(std::string("DELETED"))});
            return;
        }
    }
    // Null arguments are shown as "(none)" in the message.
    c.add_row({Value(int64_t{1}),
               Value("There is no slot " +
                     (position ? std::to_string(*position) : std::string("(none)")) + " in batch " +
                     (id ? std::to_string(*id) : std::string("(none)")) + ".")});
}

// labrack.dbo.Set_Batch_Closed: closes a batch under the name of its file. Errors: 1 no such
// batch, 2 closed already, 3 no file name.
void close_batch(Context& c) {
    // Checks run in a fixed order: existence (1), already closed (2), file name present (3); only
    // then is anything written.
    c.result({"ERROR", "MESSAGE"});
    std::optional<int64_t> id = c.opt_int("batch_id");
    std::optional<std::string> file = c.opt_text("file_name");
    auto batch = id ? find_batch(c.db, *id) : std::nullopt;
    if (!batch) {
        c.add_row({Value(int64_t{1}), Value(std::string("There is no such batch."))});
        return;
    }
    if (batch->closed) {
        c.add_row(
            {Value(int64_t{2}), Value("Batch " + std::to_string(*id) + " is closed already.")});
        return;
    }
    // opt_text also treats a blank file name as missing.
    if (!file) {
        c.add_row({Value(int64_t{3}), Value(std::string("No file name given."))});
        return;
    }
    std::string now = now_text();
    // Setting fileName and DATE_COMPLETED together meets both of find_batch's closed tests; a null
    // completedBy is stored as "".
    c.db.prepare(
            "UPDATE labrack_instrument_batch_log SET fileName = ?, DATE_COMPLETED = ?, "
            "DATE_UPDATED = ?, COMPLETED_BY = ? WHERE BATCH_ID = ?")
        .bind_all(*file, now, now, text::trim(c.text("completedBy")), *id)
        .run();
    c.add_row({Value(int64_t{0}), Value(std::string("CLOSED"))});
}

}  // namespace

void add_batch_procedures(std::map<std::string, Procedure>& r) {
    // In each Param, a null Value default makes an argument optional and null, std::nullopt makes
    // it required, and the third field marks integer conversion.
    const Value null;
    // Every argument is optional; with batch_id null the lab, instrument and test group choose the
    // batch.
    r["labrack_get_batch_samples"] = {{{"batch_id", null, true},
                                       {"lab_code", null},
                                       {"instrument_id", null},
                                       {"test_group", null}},
                                      &get_batch_samples,
                                      false};
    // Only batch_id and batch_name may be left out; the four lists and the three fields describing
    // a new batch are always required, even when the batch already exists.
    r["labrack_set_batch_samples"] = {{{"batch_id", null, true},
                                       {"batch_name", null},
                                       {"sample_id", std::nullopt},
                                       {"sample_type", std::nullopt},
                                       {"weight", std::nullopt},
                                       {"emp_num", std::nullopt},
                                       {"instrument_id", std::nullopt},
                                       {"test_group", std::nullopt},
                                       {"lab_code", std::nullopt}},
                                      &set_batch_samples,
                                      true};
    // Both arguments are required integers; a null passed explicitly still arrives as nullopt and
    // leads to error 1.
    r["labrack_set_batch_sample_del"] = {
        {{"batch_id", std::nullopt, true}, {"position", std::nullopt, true}},
        &delete_batch_sample,
        true};
    // completedBy keeps its mixed-case name, since arguments are matched to parameters with letter
    // case ignored.
    r["labrack_set_batch_closed"] = {
        {{"batch_id", std::nullopt, true}, {"file_name", std::nullopt}, {"completedBy", null}},
        &close_batch,
        true};
}

}  // namespace labdb::procs
