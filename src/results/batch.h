#pragma once
// An instrument batch: the ordered slots that one instrument runs as one batch file, for the
// test groups "KF", "TBN" and "TAN Auto". The record loads a batch's slots from the labrack
// database, adds slots, saves the slot list back as one batch, deletes a slot, closes the batch
// under the name of its batch file and looks up the folder batch files go to. The batch file
// itself is written and read elsewhere.
//
// The batch procedures answer with one row whose ERROR (0 = done) and MESSAGE (the reason) give
// the outcome; a refusal is shown to the technician with its MESSAGE and the operation returns
// false. A call that did not run (its reply is not open) counts as no reply. A connection that
// cannot be opened raises platform::RuntimeError to the caller.

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/db.h"
#include "platform/variant.h"
#include "results/samples.h"

// The slots of a batch in order; items are 1-based.
class BatchSampleList {
  public:
    using Items = std::vector<std::shared_ptr<Samples>>;

    int Count() const { return static_cast<int>(items_.size()); }
    // 1-based; raises platform::RuntimeError (subscript) outside 1..Count.
    Samples& Item(int k);
    Samples& operator()(int k) { return Item(k); }
    void Add(std::shared_ptr<Samples> slot) { items_.push_back(std::move(slot)); }
    void Remove(int k);  // 1-based
    void Clear() { items_.clear(); }

    Items::const_iterator begin() const { return items_.begin(); }
    Items::const_iterator end() const { return items_.end(); }

  private:
    Items items_;
};

class Batch {
  public:
    // The slot list; an empty one is made on first read, so there always is one.
    BatchSampleList& sample();
    // Makes the batch share another slot list (a reference write); null: a new empty list on
    // the next read.
    void set_sample(std::shared_ptr<BatchSampleList> list) { sample_ = std::move(list); }

    platform::Variant Batch_Id;  // set from BATCH_ID by Save_Batch
    QString Instrument_Id;
    QString Lab_Code;
    QString Test_Group;
    QString Batch_;  // the batch name, set from BATCH_NAME by Save_Batch
    int16_t Sample_Count = 0;
    platform::Variant Date_Created;
    platform::Variant Date_Completed;
    platform::Variant Date_Updated;
    QString Export_Dir;  // folder of the batch files, set by Set_BatchFile_Location
    // After a save: true when exactly one slot of the list has no sample id.
    bool is_RackFull = false;

    // Deletes one slot in the database (the local list stays as it is).
    bool Del_Sample_Position(const platform::Variant& vBatch_id,
                             const platform::Variant& vPosition);
    // The racks with work for the instrument's next batch; the reply, unread.
    platform::ResultSet Get_Available_Racks(const QString& InstrumentId, const QString& TestGroup);
    // Appends one slot. A null weight makes the employee number null too. Fields that cannot
    // take their argument (a null sample type, a position that is no 16-bit number) keep their
    // start value.
    void Add_New_Batch_Sample(const platform::Variant& vBatch_id,
                              const platform::Variant& vPosition,
                              const platform::Variant& vSample_Id,
                              const platform::Variant& vSample_Type,
                              const platform::Variant& vWeight, const platform::Variant& vEmpNum);
    // Closes a batch under the name of its file; false without a call when the batch id is no
    // number or the file name is null or blank.
    bool Set_Batch_Closed(const platform::Variant& vBatchId, const platform::Variant& vFileName);
    // Reloads the slots of a batch (an id that is no number: the instrument's open batch of the
    // test group) and returns the reply standing on its first row. Rows whose ERROR is not 0 are
    // skipped; a reply without rows leaves the slots as they were.
    platform::ResultSet Get_Batch_Samples(const platform::Variant& vBatch_id,
                                          const QString& vInstrument_Id, const QString& vLab_Code,
                                          const QString& vtest_group);
    // The laboratory's open batches of a test group (no completion date, no file name).
    platform::ResultSet get_active_batch(const QString& vtest_group);
    // Looks up the folder of the batch files into Export_Dir; database errors are not shown.
    bool Set_BatchFile_Location(const QString& vInstrumentId, const QString& vTestGroup);
    // Sends the whole slot list as one batch (a new one when the id is no number); true when the
    // database saved it, and then Batch_Id and Batch_ hold its id and name.
    bool Save_Batch(const platform::Variant& vBatch_id, const platform::Variant& vBatch_Name,
                    const platform::Variant& vInstrument_Id, const QString& vtest_group);

    // Names the station program and the operation in the batch log's completedBy column.
    static constexpr const char* kCompletedByTag = "JXRStation:Set_Batch_Closed";

  private:
    static bool Is_Batch_TestGroup(const QString& test_group);

    std::shared_ptr<BatchSampleList> sample_;
};
