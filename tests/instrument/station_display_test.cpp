// What the instrument station window shows: the receive buffer with its framing characters
// written out, the calibration trace kept inside its box with the newest reading in view, and
// the result display readable while the window is disabled.

#include <QImage>

#include "instrument/station_labels.h"
#include "station_fixture.h"

namespace stationtest {
namespace {

using instrument::readable_control_chars;
using instrument::trace_view_lines;

TEST(StationDisplay, ControlCharactersAreWrittenOut) {
    struct Case {
        QString raw;
        QString shown;
    };
    const Case cases[] = {
        {QChar(2) + QString("MSOK+00849+01102") + QChar(4), "<STX>MSOK+00849+01102<EOT>"},
        {QChar(2) + QString("RDCD+00100+01000") + QChar(4), "<STX>RDCD+00100+01000<EOT>"},
        {QString("QSIDLE\r\n"), "QSIDLE<CR><LF>"},
        {QString(QChar(6)), "<ACK>"},
        {QString(QChar(0)) + QChar(27) + QChar(31) + QChar(127), "<NUL><ESC><US><DEL>"},
        {QString(QChar(0x9B)) + QChar(0xE9), "<9B>\u00e9"},  // a C1 control; a letter stays
        {"+00100+01000", "+00100+01000"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        EXPECT_EQ(readable_control_chars(c.raw), c.shown);
    }
}

TEST(StationDisplay, TraceViewKeepsTheNewestLinesThatFitWhole) {
    QFont font("Arial");
    font.setPointSize(12);
    font.setBold(true);
    const int spacing = QFontMetrics(font).lineSpacing();
    const QString record = "+00100+01000";
    auto trace = [](int result) {
        return "scalingFactor = (EmbdStd_Sample - Zero)/EmbdStd_Scaled ----> (1102 - 100)/1000 = "
               "1.002\r\nsample_scaled = (Sample - Zero)/ScalingFactor ----> (849 - 100)/1.002 = " +
               QString::number(result) + "\r\n";
    };

    // Everything fits: all lines from the top, the trailing line break draws no empty line.
    const QStringList one = trace_view_lines(record + trace(748), font, 400, 40 * spacing);
    ASSERT_FALSE(one.isEmpty());
    EXPECT_TRUE(one.first().startsWith(record));
    EXPECT_TRUE(one.last().endsWith("= 748"));
    const QString joined = one.join("");
    EXPECT_EQ(QString(joined).remove(' '),
              QString(record + trace(748)).remove(' ').remove("\r\n"));  // nothing lost

    // Many readings in a box of 7 lines: exactly the last 7 lines, the newest result last.
    QString text = record;
    for (int r = 700; r < 710; ++r) text += trace(r);
    const QStringList all = trace_view_lines(text, font, 400, 1000 * spacing);
    const QStringList shown = trace_view_lines(text, font, 400, 7 * spacing + spacing / 2);
    ASSERT_EQ(shown.size(), 7);
    EXPECT_EQ(shown, all.mid(all.size() - 7));
    EXPECT_TRUE(shown.last().endsWith("= 709"));
    // Every line fits the width.
    for (const QString& line : shown) EXPECT_LE(QFontMetrics(font).horizontalAdvance(line), 400);

    // A box lower than one line shows nothing rather than half a line.
    EXPECT_TRUE(trace_view_lines(text, font, 400, spacing - 1).isEmpty());
}

TEST(StationDisplay, DisplayPictureKeepsItsColoursWhileDisabled) {
    QWidget window;
    auto* picture = new instrument::DisplayPicture(&window);
    QPixmap red(40, 20);
    red.fill(QColor(200, 0, 0));
    picture->setPixmap(red);
    picture->setGeometry(0, 0, 40, 20);
    window.setEnabled(false);
    const QImage drawn = picture->grab().toImage();
    EXPECT_EQ(drawn.pixelColor(20, 10), QColor(200, 0, 0));
}

class StationDisplayFlow : public OnlineStationTest {};

TEST_F(StationDisplayFlow, TraceStaysInItsBoxWithTheNewestReadingInView) {
    Form_Test& st = station();
    // The trace's box lies above the three buttons and clear of them.
    for (auto* pair : {&st.img_Connect, &st.img_Calib, &st.img_Start}) {
        for (QWidget* b : *pair) {
            EXPECT_FALSE(st.lbl_Calib->geometry().intersects(b->geometry()));
        }
    }
    EXPECT_LT(st.lbl_Calib->geometry().bottom(), st.img_Start[0]->geometry().top());

    pass_standard(tile);
    // Two samples, one after the other through the next-sample question.
    holder(jxrsim::Content::Sample, 512);
    rack().lbl_sample_Click(static_cast<int16_t>(tile));
    then_no();   // no rerun
    then_yes();  // run the next ready sample
    then_no();   // no rerun
    then_no();   // not the next sample now
    st.img_Start_Click(0);
    ASSERT_TRUE(run_reading());
    ASSERT_TRUE(run_reading());
    ASSERT_EQ(questions().count("Do you want to rerun the sample?"), 2);

    auto* trace = dynamic_cast<instrument::TraceLabel*>(st.lbl_Calib);
    ASSERT_NE(trace, nullptr);
    // The caption keeps the whole record and every trace, three readings' worth.
    EXPECT_TRUE(st.lbl_Calib->text().startsWith("+00100+01000scalingFactor = "));
    EXPECT_EQ(st.lbl_Calib->text().count("sample_scaled = "), 3);
    // On screen: whole lines that fit the box, the newest result on the last one.
    const QStringList lines = trace->shown_lines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_LE(lines.size() * st.lbl_Calib->fontMetrics().lineSpacing(),
              st.lbl_Calib->contentsRect().height());
    EXPECT_TRUE(lines.last().endsWith("= " + st.lbl_JXRResult->text()))
        << lines.last().toStdString();
}

TEST_F(StationDisplayFlow, BufferLabelShowsFramingWhileTheBufferStaysRaw) {
    Form_Test& st = station();
    pass_standard(tile);
    // The last reply of the standard stays on the buffer label.
    auto* buffer = dynamic_cast<instrument::BufferLabel*>(st.lbl_bffr);
    ASSERT_NE(buffer, nullptr);
    const QString raw = st.lbl_bffr->text();
    ASSERT_TRUE(raw.startsWith(QChar(2) + QString("MS"))) << raw.toStdString();
    EXPECT_TRUE(buffer->shown_text().startsWith("<STX>MS"));
    EXPECT_FALSE(buffer->shown_text().contains(QChar(2)));
    EXPECT_EQ(readable_control_chars(raw), buffer->shown_text());

    // A buffer too long for the label keeps its newest characters in view.
    const QString garbage = QString(QChar(2)) + QString(300, 'x') + "END" + QChar(4);
    st.lbl_bffr->setText(garbage);
    EXPECT_EQ(st.lbl_bffr->text(), garbage);
    EXPECT_TRUE(buffer->shown_text().endsWith("END<EOT>"));
    EXPECT_LE(st.lbl_bffr->fontMetrics().horizontalAdvance(buffer->shown_text()),
              st.lbl_bffr->contentsRect().width());
}

}  // namespace
}  // namespace stationtest
