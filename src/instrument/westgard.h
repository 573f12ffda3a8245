#pragma once
// Quality control of the 750 standard: the history in standard.csv, its control limits (mean and
// standard deviation of the passed readings) and the Westgard rules on that history, for the
// Levey-Jennings chart and for the warning shown beside a judged standard. Pure functions but for
// load_standard_history, which reads the log.
//
// The rules look at the readings in time order, each as z = (reading - mean) / sd:
//   1-3s  one reading beyond 3 SD
//   2-2s  two consecutive readings beyond 2 SD on the same side
//   R-4s  two consecutive readings beyond 2 SD on opposite sides (a range above 4 SD)
//   4-1s  four consecutive readings beyond 1 SD on the same side
//   10-x  ten consecutive readings on the same side of the mean
// A rule is reported at the reading that completes its pattern. The warning never changes the
// standard's PASSED/FAILED outcome and blocks nothing.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace instrument::qc {

enum class Rule { k1_3s, k2_2s, kR_4s, k4_1s, k10_x };

// "1-3s", "2-2s", "R-4s", "4-1s", "10-x".
QString rule_name(Rule rule);
// The names joined with ", ", in the order of the enum.
QString rule_names(const std::vector<Rule>& rules);

struct Limits {
    double mean = 0;
    double sd = 0;  // sample standard deviation, > 0
};

// Mean and sample SD of the values; none for fewer than two values or no spread.
std::optional<Limits> control_limits(const std::vector<double>& values);

// For each value, the rules whose pattern it completes.
std::vector<std::vector<Rule>> westgard(const std::vector<double>& values, const Limits& limits);

// One judged standard from standard.csv.
struct StandardReading {
    QDateTime when;
    double reading = 0;
    int lo = 0;
    int hi = 0;
    bool passed = false;
};

struct StandardHistory {
    std::vector<StandardReading> readings;  // in file order (oldest first)
    int unreadable_rows = 0;                // data rows that could not be read (skipped)
};

// Reads the text of standard.csv: a header line, then Date,User,sJXROutput,StdLo,StdHi,Status,Bffr
// rows whose fields may be quoted (quotes doubled, line breaks inside quotes).
StandardHistory parse_standard_log(const QString& text);
// Reads the file (8-bit text); a missing file is an empty history. Raises platform::RuntimeError
// when it exists but cannot be read.
StandardHistory load_standard_history(const QString& path);

// The latest readings the chart and the rules look at.
inline constexpr int kQcWindow = 60;

struct StandardQc {
    std::vector<StandardReading> readings;  // the window, oldest first
    std::optional<Limits> limits;           // from the passed readings of the window
    std::vector<std::vector<Rule>> flags;   // per reading; empty lists without limits
    int unreadable_rows = 0;
};

// The last kQcWindow readings with their limits and rules.
StandardQc standard_qc(const StandardHistory& history);

}  // namespace instrument::qc
