/*
 * Draws the standard's QC history as a Qt Charts Levey-Jennings chart with a plain-text summary
 * under it. Each set_history call builds a new chart from a StandardQc, replaces the one shown and
 * keeps a copy for qc(). The view plots a reading line and pass/fail points with Westgard-flagged
 * squares on top. Behind them sit the latest reading's low and high limits and the mean ±1, 2 and
 * 3 SD lines. The window is shown modally with Show_Modal and only hidden by CLOSE or a key, so it
 * can be filled again.
 */
#include "instrument/form_qc_chart.h"

#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QKeyEvent>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>
#include <algorithm>

#include "platform/seams.h"
#include "shell/dialog_common.h"

using instrument::qc::StandardQc;

namespace {
const QSize kSize(960, 640);

// Draws a horizontal level as a two-point line spanning the chart's time range from x0 to x1 at
// height y.
QLineSeries* level_line(QChart* chart, const QString& name, double y, qint64 x0, qint64 x1,
                        const QColor& colour, Qt::PenStyle style) {
    auto* s = new QLineSeries(chart);
    s->setName(name);
    s->append(static_cast<qreal>(x0), y);
    s->append(static_cast<qreal>(x1), y);
    QPen pen(colour);
    pen.setWidth(2);
    pen.setStyle(style);
    s->setPen(pen);
    return s;
}

// The border is a darker shade of the fill, so overlapping markers stay distinguishable.
QScatterSeries* points(QChart* chart, const QString& name, const QColor& colour, qreal size) {
    auto* s = new QScatterSeries(chart);
    s->setName(name);
    s->setColor(colour);
    s->setBorderColor(colour.darker(150));
    s->setMarkerSize(size);
    return s;
}
}  // namespace

Form_QcChart::Form_QcChart(QWidget* parent) : QWidget(parent) {
    shell::make_dialog_window(this);
    setWindowTitle("Standard QC chart");
    setFixedSize(kSize);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x17, 0x31, 0x4A));
    setPalette(pal);

    chart_view = new QChartView(this);
    // The chart leaves 90 px at the bottom for the summary and the CLOSE button.
    chart_view->setGeometry(10, 10, kSize.width() - 20, kSize.height() - 90);
    chart_view->setRenderHint(QPainter::Antialiasing);

    lbl_Summary = new QLabel(this);
    lbl_Summary->setGeometry(16, kSize.height() - 74, kSize.width() - 200, 64);
    lbl_Summary->setWordWrap(true);
    lbl_Summary->setTextFormat(Qt::PlainText);
    lbl_Summary->setStyleSheet("color: white; font: 12pt 'Arial';");

    cmd_Close = new QPushButton("CLOSE", this);
    cmd_Close->setGeometry(kSize.width() - 170, kSize.height() - 70, 150, 56);
    cmd_Close->setStyleSheet("font: bold 14pt 'Arial';");
    connect(cmd_Close, &QPushButton::clicked, this, &Form_QcChart::cmd_Close_Click);
}

void Form_QcChart::set_history(const StandardQc& qc) {
    qc_ = qc;
    auto* chart = new QChart;
    chart->setTitle("750 standard: the latest " + QString::number(qc.readings.size()) +
                    " readings");
    chart->legend()->setAlignment(Qt::AlignRight);

    auto* axis_x = new QDateTimeAxis(chart);
    axis_x->setFormat("dd MMM HH:mm");
    axis_x->setTitleText("Date");
    auto* axis_y = new QValueAxis(chart);
    axis_y->setTitleText("PQ");
    chart->addAxis(axis_x, Qt::AlignBottom);
    chart->addAxis(axis_y, Qt::AlignLeft);

    auto* line = new QLineSeries(chart);
    line->setName("Reading");
    QPen pen(QColor(0x30, 0x60, 0xA0));
    pen.setWidth(2);
    line->setPen(pen);
    auto* passed = points(chart, "Passed", QColor(0x2E, 0x9E, 0x44), 9);
    auto* failed = points(chart, "Failed", QColor(0xC6, 0x28, 0x28), 11);
    auto* flagged = points(chart, "Westgard rule", QColor(0xF2, 0xA9, 0x00), 16);
    flagged->setMarkerShape(QScatterSeries::MarkerShapeRectangle);

    double lo = 0;
    double hi = 0;
    bool any = false;
    // lo and hi track the smallest and largest value plotted. The first value seeds both.
    const auto widen = [&](double v) {
        lo = any ? std::min(lo, v) : v;
        hi = any ? std::max(hi, v) : v;
        any = true;
    };
    QStringList broken;
    for (size_t i = 0; i < qc.readings.size(); ++i) {
        const auto& r = qc.readings[i];
        const qreal x = static_cast<qreal>(r.when.toMSecsSinceEpoch());
        line->append(x, r.reading);
        (r.passed ? passed : failed)->append(x, r.reading);
        // flags may be shorter than readings. Readings without a flag entry are never marked.
        if (i < qc.flags.size() && !qc.flags[i].empty()) {
            flagged->append(x, r.reading);
            broken << r.when.toString("dd MMM HH:mm") + " " +
                          instrument::qc::rule_names(qc.flags[i]);
        }
        widen(r.reading);
    }

    // The z-order is the order of adding: limits and lines below, points on top.
    QList<QAbstractSeries*> series;
    if (!qc.readings.empty()) {
        const qint64 x0 = qc.readings.front().when.toMSecsSinceEpoch();
        qint64 x1 = qc.readings.back().when.toMSecsSinceEpoch();
        // A single reading, or readings all at one time, gets a one-minute span, so the time axis
        // never has zero width.
        if (x1 == x0) x1 = x0 + 60 * 1000;
        // The STD_LO/STD_HI lines take the limits of the latest reading and stretch them across
        // the whole span.
        const auto& last = qc.readings.back();
        series << level_line(chart, "STD_LO / STD_HI", last.lo, x0, x1, QColor(0xC6, 0x28, 0x28),
                             Qt::SolidLine);
        auto* hi_line = level_line(chart, "", last.hi, x0, x1, QColor(0xC6, 0x28, 0x28),
                                   Qt::SolidLine);
        series << hi_line;
        widen(last.lo);
        widen(last.hi);
        if (qc.limits) {
            const double m = qc.limits->mean;
            const double sd = qc.limits->sd;
            series << level_line(chart, "Mean", m, x0, x1, QColor(0x20, 0x20, 0x20), Qt::SolidLine);
            const struct {
                int k;
                QColor colour;
                Qt::PenStyle style;
            } bands[] = {{1, QColor(0x70, 0x70, 0x70), Qt::DotLine},
                         {2, QColor(0xE0, 0x8A, 0x00), Qt::DashLine},
                         {3, QColor(0xB0, 0x30, 0x90), Qt::DashDotLine}};
            // Example: mean 750, SD 10 draws lines at 740/760, 730/770 and 720/780.
            for (const auto& b : bands) {
                series << level_line(chart, QString("±%1 SD").arg(b.k), m + b.k * sd, x0, x1,
                                     b.colour, b.style);
                series << level_line(chart, "", m - b.k * sd, x0, x1, b.colour, b.style);
                widen(m + b.k * sd);
                widen(m - b.k * sd);
            }
        }
        axis_x->setRange(QDateTime::fromMSecsSinceEpoch(x0), QDateTime::fromMSecsSinceEpoch(x1));
    }
    // Added last, the flagged squares are drawn over the pass/fail points.
    series << line << passed << failed << flagged;
    for (QAbstractSeries* s : series) {
        chart->addSeries(s);
        s->attachAxis(axis_x);
        s->attachAxis(axis_y);
    }
    // Unnamed series are the second line of a pair: no legend entry of their own.
    for (QAbstractSeries* s : series) {
        if (s->name().isEmpty()) {
            for (auto* marker : chart->legend()->markers(s)) marker->setVisible(false);
        }
    }
    if (any) {
        // The margin is at least 5 PQ. Example: lo 720, hi 780 gives 5% of 60 = 3, so 5 is used
        // and the axis runs 715 to 785.
        const double margin = std::max(5.0, (hi - lo) * 0.05);
        axis_y->setRange(lo - margin, hi + margin);
    }
    QChart* old = chart_view->chart();
    chart_view->setChart(chart);
    // setChart releases the previous chart without deleting it, so it is deleted here to avoid one
    // leaked chart per call.
    delete old;

    QString summary;
    if (qc.readings.empty()) {
        summary = "No standard has been run at this station yet.";
    } else if (!qc.limits) {
        summary = "Too few passed standards for control limits (two or more are needed).";
    } else {
        summary = QString("Mean %1, SD %2 of %3 passed readings.")
                      .arg(qc.limits->mean, 0, 'f', 1)
                      .arg(qc.limits->sd, 0, 'f', 1)
                      .arg(std::count_if(qc.readings.begin(), qc.readings.end(),
                                         [](const auto& r) { return r.passed; }));
        summary += broken.isEmpty() ? " No Westgard rule is broken."
                                    : " Westgard: " + broken.mid(std::max<qsizetype>(0, broken.size() - 3)).join("; ");
    }
    if (qc.unreadable_rows > 0) {
        summary += QString(" %1 unreadable line(s) of standard.csv skipped.").arg(qc.unreadable_rows);
    }
    lbl_Summary->setText(summary);
}

void Form_QcChart::Show_Modal(QWidget* owner) {
    shell::centre_on_screen(this, owner);
    platform::show_modal(this, owner);
}

void Form_QcChart::cmd_Close_Click() {
    // Only hidden, never deleted, so the same window can be refilled and shown again.
    hide();
}

void Form_QcChart::keyReleaseEvent(QKeyEvent* e) {
    // Escape, Return and Enter all close the chart. Any other key goes to QWidget's handling.
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        cmd_Close_Click();
        return;
    }
    QWidget::keyReleaseEvent(e);
}
