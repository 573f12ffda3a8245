#pragma once
// The quality-control chart of the standard: the latest judged standards from standard.csv over
// time (a Levey-Jennings chart) against the station's STD_LO/STD_HI, with the mean and the
// 1, 2 and 3 SD lines of the passed readings, and the readings that break a Westgard rule marked.
// Reached from the instrument station window; shown modally; CLOSE ends it.

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "instrument/westgard.h"

class QChartView;
class QChart;

class Form_QcChart : public QWidget {
    Q_OBJECT
  public:
    explicit Form_QcChart(QWidget* parent = nullptr);

    // Fills the chart from qc (the window of readings, its limits and rules).
    void set_history(const instrument::qc::StandardQc& qc);
    void Show_Modal(QWidget* owner);
    void cmd_Close_Click();

    QChartView* chart_view = nullptr;
    QLabel* lbl_Summary = nullptr;
    QPushButton* cmd_Close = nullptr;

    // What the chart plots, for the window's own summary and for checks.
    const instrument::qc::StandardQc& qc() const { return qc_; }

  protected:
    void keyReleaseEvent(QKeyEvent* e) override;

  private:
    instrument::qc::StandardQc qc_;
};
