// What each reading rests on, written to the provenance journal (instrument/provenance.h): the
// raw reply, the calibration record and scaling factor in force, the technician, the station and
// the workstation, and what the laboratory database made of the save.

#include <QJsonObject>

#include "data/globals.h"
#include "data/messages.h"
#include "data/workstation.h"
#include "instrument/form_test.h"
#include "instrument/provenance.h"
#include "instrument/station_logs.h"
#include "platform/app_log.h"
#include "platform/errors.h"
#include "platform/seams.h"
#include "racks/rack.h"
#include "shell/employee.h"

namespace prov = instrument::provenance;

QJsonObject Form_Test::provenance_event(const QString& event) const {
    const Employee& emp = the_Employee();
    QJsonObject e;
    e.insert("event", event);
    e.insert("reading", reading_time_);
    e.insert("lab_number", g().Current_LabId);
    e.insert("sample", currentSampleId);
    e.insert("rack", the_Rack().Rack_Desc);
    if (g().Current_Position >= 0) e.insert("position", g().Current_Position + 1);
    e.insert("employee", emp.Emp_Num);
    e.insert("technician", platform::trim_blanks(emp.Full_name.text_or_empty()));
    e.insert("station", platform::trim_blanks(emp.Station));
    e.insert("workstation", workstation_identity());
    return e;
}

void Form_Test::record_provenance(const QJsonObject& event) {
    try {
        prov::record(g().Station_Dir, event);
    } catch (const platform::RuntimeError& err) {
        // The result itself is in the results log and goes to the database; what is lost is the
        // record of what it rests on, and the technician and IT staff must know.
        platform::app_log::write("RESULT", "provenance of lab number " + g().Current_LabId +
                                               " not written: " + err.description());
        Show_Alert("What the reading of sample " + g().Current_LabId +
                   " rests on could not be written to the station's provenance journal:\r\n\r\n" +
                   err.description() + "\r\n\r\nCall the laboratory's IT staff.");
    }
}

void Form_Test::record_reading(const QString& result) {
    const QDateTime at = platform::now();
    reading_time_ = prov::time_text(at);
    QJsonObject e = provenance_event("reading");
    e.insert("time", reading_time_);
    e.insert("result", result);
    e.insert("raw_reply", Bffr);
    e.insert("calibration_record", calData);
    if (calData_read_.isValid()) e.insert("calibration_read", prov::time_text(calData_read_));
    const instrument::Scaling& s = last_scaling_;
    if (s.ok) {
        e.insert("zero", s.zero);
        e.insert("embedded_std", s.embedded_sample);
        e.insert("embedded_std_scaled", s.embedded_scaled);
        e.insert("scaling_factor", s.factor);
        e.insert("sample_reading", s.sample);
    }
    if (!resultRow.isEmpty()) {
        e.insert("results_file",
                 QString(instrument::kResultsFolder) + "/" + instrument::results_file_name(at));
    }
    record_provenance(e);
}

void Form_Test::record_save(bool confirmed, const QString& result, const QString& detail) {
    QJsonObject e = provenance_event(confirmed ? "saved" : "not saved");
    e.insert("result", result);
    if (!detail.isEmpty()) e.insert("detail", detail);
    record_provenance(e);
}
