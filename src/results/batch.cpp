/*
 * Implements the instrument batch over the labrack procedures: each database operation builds one
 * statement text and runs it through DB_Query, and the one-row answers are judged by accepted and
 * explained by message_of. Quoted texts go through sql_text or, in the slot lists, lose their
 * apostrophes; unquoted values go through number_text, so a value that is no number becomes null
 * or ends the call with false. Get_Batch_Samples rebuilds the slot list from a reply through
 * Add_New_Batch_Sample, and Save_Batch sends that list back as parallel comma lists whose items
 * line up by slot. The list is created on first use by sample().
 */
#include "results/batch.h"

#include <optional>

#include "data/db_access.h"
#include "data/messages.h"
#include "data/shared.h"
#include "platform/errors.h"
#include "racks/test_record.h"
#include "shell/employee.h"

using platform::ResultSet;
using platform::RuntimeError;
using platform::trim_blanks;
using platform::Variant;

namespace {

// The text of a value that goes into a call unquoted: only a number may, written as given
// (trimmed when the call trims it). Null, empty, blank and other texts give nothing.
std::optional<QString> number_text(const Variant& v, bool trim) {
    // A null, empty or object value gives nothing before the number test; with trim false, as
    // Del_Sample_Position asks, the text goes in exactly as to_text gives it.
    if (v.is_null() || v.is_empty() || v.is_object() || !v.is_numeric()) return std::nullopt;
    const QString text = v.to_text();
    return trim ? trim_blanks(text) : text;
}

// A reply stands on a row. The reply of a call that did not run is not open: no row.
bool has_row(const ResultSet& rs) {
    return rs.is_open() && !rs.eof();
}

// ERROR of the current row is the number 0; a null or any other value is a refusal.
bool accepted(const ResultSet& rs) {
    const Variant error = rs.field("ERROR");
    if (error.is_null() || error.is_empty() || !error.is_numeric()) return false;
    return error.to_double() == 0;
}

QString message_of(const ResultSet& rs) {
    return trim_blanks(rs.field("MESSAGE").text_or_empty());
}

Variant trimmed_unless_null(const Variant& v) {
    // Null stays null: Add_New_Batch_Sample tests the trimmed weight for null to clear the
    // employee number, and Save_Batch leaves a null id or weight out of its lists.
    return v.is_null() ? v : Variant(trim_blanks(v.to_text()));
}

// One item of a slot list: the field's text without apostrophes (they would end the quoted
// list early).
QString list_item(const Variant& v) {
    QString text = v.to_text();
    // Only apostrophes are dropped; a comma survives, which is why Save_Batch checks each item for
    // one before building the lists.
    text.remove(QChar('\''));
    return text;
}

}  // namespace

// ---- Slot list ---------------------------------------------------------------------------

Samples& BatchSampleList::Item(int k) {
    // For a batch of 3 slots, k = 0 or k = 4 raises with a message naming both k and the count.
    if (k < 1 || k > Count()) {
        throw RuntimeError(platform::err::SubscriptOutOfRange,
                           "Batch slot " + QString::number(k) + " does not exist (the batch has " +
                               QString::number(Count()) + ")");
    }
    return *items_[k - 1];
}

void BatchSampleList::Remove(int k) {
    Item(k);  // range check
    items_.erase(items_.begin() + (k - 1));
}

// ---- Batch -------------------------------------------------------------------------------

BatchSampleList& Batch::sample() {
    if (!sample_) sample_ = std::make_shared<BatchSampleList>();
    return *sample_;
}

bool Batch::Is_Batch_TestGroup(const QString& test_group) {
    // Exact, case-sensitive names: "kf" or "TAN auto" are not batch groups.
    return test_group == "KF" || test_group == "TBN" || test_group == "TAN Auto";
}

void Batch::Add_New_Batch_Sample(const Variant& vBatch_id, const Variant& vPosition,
                                 const Variant& vSample_Id, const Variant& vSample_Type,
                                 const Variant& vWeight, const Variant& vEmpNum) {
    const Variant sample_id = trimmed_unless_null(vSample_Id);
    const Variant sample_type = trimmed_unless_null(vSample_Type);
    const Variant weight = trimmed_unless_null(vWeight);
    const Variant emp_num = weight.is_null() ? Variant::null() : vEmpNum;

    // The slot is added first and then read back as the last 1-based item, so it stays in the list
    // even when some of its fields fail to take their values.
    sample().Add(std::make_shared<Samples>());
    Samples& slot = sample().Item(sample().Count());
    platform::ignore_error([&] { slot.Batch_Id = vBatch_id; });
    platform::ignore_error([&] { slot.Position = vPosition.to_int16(); });
    platform::ignore_error([&] { slot.Sample_ID = sample_id; });
    platform::ignore_error([&] { slot.Sample_Type = sample_type.to_text(); });
    platform::ignore_error([&] { slot.Weight = weight; });
    platform::ignore_error([&] { slot.Emp_Num = emp_num; });
}

ResultSet Batch::Get_Batch_Samples(const Variant& vBatch_id, const QString& vInstrument_Id,
                                   const QString& vLab_Code, const QString& vtest_group) {
    const QString sql = "exec labrack.dbo.get_batch_samples @batch_id = " +
                        number_text(vBatch_id, true).value_or(QStringLiteral("null")) + ", " +
                        "@lab_code = " + "'" + sql_text(trim_blanks(vLab_Code)) + "'" + ", " +
                        "@instrument_id = " + "'" + sql_text(trim_blanks(vInstrument_Id)) + "'" +
                        ", " + "@test_group = " + "'" + sql_text(trim_blanks(vtest_group)) + "'";
    ResultSet rs = DB_Query(sql, true);
    if (!rs.is_open()) return rs;

    const QStringList columns = rs.columns();
    // Every row is copied before the slots are touched, so the reply can be closed and still be
    // returned, and the column checks below can refuse it first.
    std::vector<std::vector<Variant>> rows;
    while (!rs.eof()) {
        std::vector<Variant> row;
        for (const QString& c : columns) row.push_back(rs.field(c));
        rows.push_back(std::move(row));
        rs.move_next();
    }
    rs.close();

    if (!rows.empty()) {
        // A reply that lacks a column is refused before the slots are cleared, so the batch
        // does not lose its slots to it.
        auto column = [&](const char* name) {
            for (int k = 0; k < columns.size(); ++k) {
                if (columns[k].compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return k;
            }
            throw RuntimeError(platform::err::ItemNotFound,
                               QStringLiteral("The batch reply has no column ") + name);
        };
        const int error_col = column("ERROR");
        const int id_col = column("BATCH_ID");
        const int position_col = column("POSITION");
        const int sample_col = column("SAMPLE_ID");
        const int type_col = column("SAMPLE_TYPE");
        const int weight_col = column("WEIGHT");

        // The current employee's number goes with every row; Add_New_Batch_Sample drops it again
        // for rows without a weight.
        const Variant emp_num = Variant(static_cast<int>(the_Employee().Emp_Num));
        sample().Clear();
        for (const auto& row : rows) {
            // Same test as accepted, on the stored row: a null or non-numeric ERROR skips the row
            // like a nonzero one.
            const Variant& error = row[error_col];
            if (error.is_null() || error.is_empty() || !error.is_numeric() ||
                error.to_double() != 0) {
                continue;
            }
            Add_New_Batch_Sample(row[id_col], row[position_col],
                                 trimmed_unless_null(row[sample_col]), row[type_col],
                                 row[weight_col], emp_num);
        }
    }
    // The returned set holds all rows read, refused ones included, in the reply's column order; a
    // reply without rows comes back as an empty set with its columns.
    return ResultSet(std::make_shared<platform::MemoryRows>(columns, std::move(rows)));
}

bool Batch::Save_Batch(const Variant& vBatch_id, const Variant& vBatch_Name,
                       const Variant& vInstrument_Id, const QString& vtest_group) {
    // Reset first, so every early false return below leaves the batch not full.
    is_RackFull = false;
    if (vInstrument_Id.is_null()) return false;
    if (trim_blanks(vtest_group).isEmpty()) return false;
    // Tested on the untrimmed text: " KF" passes the blank check above but is refused here.
    if (!Is_Batch_TestGroup(vtest_group)) return false;

    const QString batch_id = number_text(vBatch_id, true).value_or(QStringLiteral("null"));
    // The name is null unless it has text after trimming, so a blank name is sent as null, not as
    // ''.
    QString batch_name = QStringLiteral("null");
    if (!vBatch_Name.is_null() && !vBatch_Name.is_empty()) {
        const QString name = trim_blanks(vBatch_Name.to_text());
        if (!name.isEmpty()) batch_name = "'" + sql_text(name) + "'";
    }
    const QString test_group = "'" + sql_text(trim_blanks(vtest_group)) + "'";
    const QString instrument = "'" + sql_text(trim_blanks(vInstrument_Id.to_text())) + "'";

    // The lists travel as comma-separated texts: an item holding a comma would shift every
    // later item into the wrong slot, so such a list is not sent at all.
    int slot_no = 0;
    // This pass only checks; nothing is changed or sent until every item of every slot is free of
    // commas, so a refusal leaves the slots as they were.
    for (const auto& slot : sample()) {
        ++slot_no;
        const std::pair<const char*, Variant> fields[] = {{"sample id", slot->Sample_ID},
                                                          {"sample type", slot->Sample_Type},
                                                          {"weight", slot->Weight},
                                                          {"employee number", slot->Emp_Num}};
        for (const auto& [what, value] : fields) {
            if (value.is_null()) continue;
            const QString item = list_item(value);
            if (item.contains(QChar(','))) {
                Show_Alert("Error occured during save:\r\n\r\nThe " + QString::fromLatin1(what) +
                           " of slot " + QString::number(slot_no) + " (" + item +
                           ") contains a comma, which the batch lists cannot carry.");
                return false;
            }
        }
    }

    QString ids, types, weights, emps;
    // Starts at -1: three slots with one blank id end at 0, making is_RackFull true; none blank
    // ends at -1 and two blank at 1, both false.
    int empty_slots = -1;
    for (const auto& slot : sample()) {
        // Each slot prepends its comma, so slots "A" and "B" build ",A,B", and a null id, weight
        // or employee number still keeps its position as an empty field between commas.
        ids += ',';
        types += ',';
        weights += ',';
        emps += ',';
        // A weighed slot names its weigher, if only by the empty text.
        if (!slot->Weight.is_null() && slot->Emp_Num.is_null()) slot->Emp_Num = QString();
        if (!slot->Sample_ID.is_null()) ids += list_item(slot->Sample_ID);
        types += list_item(slot->Sample_Type);
        if (!slot->Weight.is_null()) weights += list_item(slot->Weight);
        if (!slot->Emp_Num.is_null()) emps += list_item(slot->Emp_Num);
        if (slot->Sample_ID.is_null() || trim_blanks(slot->Sample_ID.to_text()).isEmpty()) {
            ++empty_slots;
        }
    }
    // The lists become quoted texts: ",A,B" turns into "',A,B,,'". With no slots they stay empty
    // and the save stops below, leaving is_RackFull false.
    if (!ids.isEmpty()) {
        ids = "'" + ids + ",,'";
        types = "'" + types + ",,'";
        weights = "'" + weights + ",,'";
        emps = "'" + emps + ",,'";
    }
    if (ids.isEmpty() || types.isEmpty()) return false;

    const QString sql =
        "exec labrack.dbo.set_batch_samples    @batch_id = " + trim_blanks(batch_id) + ", " +
        "@batch_name = " + trim_blanks(batch_name) + ", " + "@sample_id = " + trim_blanks(ids) +
        ", " + "@sample_type = " + trim_blanks(types) + ", " + "@weight = " + trim_blanks(weights) +
        ", " + "@emp_num = " + trim_blanks(emps) + ", " +
        "@instrument_id = " + trim_blanks(instrument) + ", " +
        "@test_group = " + trim_blanks(test_group) + ", " + "@lab_code = '" + kLabCode + "'";
    bool saved = false;
    ResultSet rs = DB_Query(sql, true);
    // No reply row gives false with no alert; a refusal shows MESSAGE; only an accepted row
    // replaces Batch_Id and Batch_.
    if (has_row(rs)) {
        if (accepted(rs)) {
            const Variant id = rs.field("BATCH_ID");
            const QString name = rs.field("BATCH_NAME").text_or_empty();
            Batch_Id = id;
            Batch_ = name;
            saved = true;
        } else {
            Show_Alert("Error occured during save:\r\n\r\n" + message_of(rs));
        }
    }
    rs.close();
    // Set whether or not the database accepted the list, since it depends only on the slots sent.
    is_RackFull = empty_slots == 0;
    return saved;
}

bool Batch::Del_Sample_Position(const Variant& vBatch_id, const Variant& vPosition) {
    // Both values are written untrimmed, and either one not being a number returns false without
    // calling the database.
    const std::optional<QString> batch_id = number_text(vBatch_id, false);
    const std::optional<QString> position = number_text(vPosition, false);
    if (!batch_id || !position) return false;

    ResultSet rs = DB_Query("exec labrack.dbo.set_Batch_Sample_del @batch_id = " + *batch_id +
                                ", @position = " + *position,
                            true);
    // A reply without columns counts as no reply; with columns but no row the result is false and
    // nothing is shown.
    if (rs.column_count() == 0) return false;
    bool deleted = false;
    if (!rs.eof()) {
        deleted = accepted(rs);
        if (!deleted) Show_Alert(message_of(rs));
    }
    rs.close();
    return deleted;
}

bool Batch::Set_Batch_Closed(const Variant& vBatchId, const Variant& vFileName) {
    // The checks run in order null file name, batch id, blank file name, each returning false
    // before any call.
    if (vFileName.is_null()) return false;
    const std::optional<QString> batch_id = number_text(vBatchId, true);
    if (!batch_id) return false;
    const QString file_name = trim_blanks(vFileName.to_text());
    if (file_name.isEmpty()) return false;

    ResultSet rs = DB_Query("exec labrack.dbo.Set_Batch_Closed @batch_id = " + *batch_id + ", " +
                                "@file_name = '" + sql_text(file_name) + "', " +
                                "@completedBy = '" + kCompletedByTag + "'",
                            true);
    bool closed = false;
    if (has_row(rs)) {
        closed = accepted(rs);
        if (!closed) Show_Alert(message_of(rs));
    }
    rs.close();
    return closed;
}

ResultSet Batch::Get_Available_Racks(const QString& InstrumentId, const QString& TestGroup) {
    return DB_Query("exec labrack.dbo.get_BatchRacks_Available @instrument_id = '" +
                        sql_text(trim_blanks(InstrumentId)) + "', @test_group = '" +
                        sql_text(trim_blanks(TestGroup)) + "'",
                    true);
}

ResultSet Batch::get_active_batch(const QString& vtest_group) {
    // Filters on the fixed kLabCode, not on the batch's Lab_Code member, and selects every column
    // of the matching log rows.
    return DB_Query(QStringLiteral("select  ibl.* ") +
                        "from    labrack.dbo.instrument_batch_log ibl (nolock) " +
                        "Where   ibl.Date_Completed is null " + "and     ibl.[fileName] is null " +
                        "and     test_group = '" + sql_text(trim_blanks(vtest_group)) + "' " +
                        "and     lab_code = '" + kLabCode + "' ",
                    true);
}

bool Batch::Set_BatchFile_Location(const QString& vInstrumentId, const QString& vTestGroup) {
    ResultSet rs = DB_Query("select batchfile_location = labrack.dbo.get_batchfile_directory('" +
                                sql_text(trim_blanks(vInstrumentId)) + "', '" +
                                sql_text(trim_blanks(vTestGroup)) + "')",
                            false);
    bool found = false;
    // No row or a null answer leaves Export_Dir as it was and returns false.
    if (has_row(rs)) {
        // The function answers null when no folder is set up for the instrument and group.
        const Variant location = rs.field("BATCHFILE_LOCATION");
        if (!location.is_null()) {
            Export_Dir = location.to_text();
            found = true;
        }
    }
    rs.close();
    return found;
}
