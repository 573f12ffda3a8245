/*
 * Paints the station's display labels and supplies the text transforms they use.
 * readable_control_chars spells out control characters, and BufferLabel elides the result from the
 * left to fit. trace_view_lines wraps the text and keeps the last lines that fit, and TraceLabel
 * draws them one below another. Each paintEvent draws with the active palette's text colour, and
 * none of them changes the label's stored text.
 */
#include "instrument/station_labels.h"

#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

namespace instrument {

namespace {

// Indexed by character code 0 to 31, in ASCII order.
const char* const kAsciiControlNames[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                            "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                            "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                            "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

// The colour a label's text is drawn in: its normal one, whether or not the window is enabled.
QColor text_colour(const QWidget* w) {
    // The Active group is read whatever the widget's state, so a disabled label is not greyed.
    return w->palette().color(QPalette::Active, QPalette::WindowText);
}

}  // namespace

QString readable_control_chars(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Codes below 32 are valid indexes into the name table.
        if (u < 32) {
            out += QLatin1Char('<') + QLatin1String(kAsciiControlNames[u]) + QLatin1Char('>');
        } else if (u == 127) {
            out += QLatin1String("<DEL>");
        } else if (u >= 128 && u < 160) {
            // C1 controls are written as upper-case hexadecimal, e.g. 155 gives <9B>.
            out += QLatin1Char('<') + QString::number(u, 16).toUpper() + QLatin1Char('>');
        } else {
            out += c;
        }
    }
    return out;
}

QStringList trace_view_lines(const QString& text, const QFont& font, int width, int height) {
    QStringList lines;
    if (width <= 0) return lines;
    QString unified = text;
    // CR LF is replaced first so that it becomes one break, not two.
    unified.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    unified.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (const QString& paragraph : unified.split(QLatin1Char('\n'))) {
        // An empty paragraph still takes a line, so blank lines in the text stay visible.
        if (paragraph.isEmpty()) {
            lines << QString();
            continue;
        }
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            QString part = paragraph.mid(line.textStart(), line.textLength());
            while (!part.isEmpty() && part.back().isSpace()) part.chop(1);
            lines << part;
        }
        layout.endLayout();
    }
    while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    const int spacing = QFontMetrics(font).lineSpacing();
    // E.g. height 100 with a line spacing of 16 holds 6 whole lines, and only the last 6 are kept;
    // a spacing of 0 or less keeps none.
    const int fit = spacing > 0 ? height / spacing : 0;
    if (lines.size() > fit) lines = lines.mid(lines.size() - fit);
    return lines;
}

BufferLabel::BufferLabel(QWidget* parent) : QLabel(parent) {
    // Plain text, so characters that look like markup in the buffer show as they are.
    setTextFormat(Qt::PlainText);
}

QString BufferLabel::shown_text() const {
    // Eliding on the left drops the oldest characters and keeps the newest ones in view.
    return fontMetrics().elidedText(readable_control_chars(text()), Qt::ElideLeft,
                                    contentsRect().width());
}

void BufferLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    p.setPen(text_colour(this));
    p.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, shown_text());
}

TraceLabel::TraceLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

QStringList TraceLabel::shown_lines() const {
    const QRect r = contentsRect();
    return trace_view_lines(text(), font(), r.width(), r.height());
}

void TraceLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    p.setPen(text_colour(this));
    const QFontMetrics fm(font());
    const QRect r = contentsRect();
    int y = r.top();
    for (const QString& line : shown_lines()) {
        // Each line gets one row of line-spacing height, counted down from the top of the
        // contents.
        p.drawText(QRect(r.left(), y, r.width(), fm.lineSpacing()), Qt::AlignLeft | Qt::AlignTop,
                   line);
        y += fm.lineSpacing();
    }
}

DisplayPicture::DisplayPicture(QWidget* parent) : shell::PictureBox(parent) {}

void DisplayPicture::paintEvent(QPaintEvent*) {
    const QPixmap pm = pixmap();
    // Without a pixmap nothing is painted.
    if (pm.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The pixmap is stretched over the contents rect, and the smooth transform softens the
    // scaling.
    p.drawPixmap(contentsRect(), pm);
}

}  // namespace instrument
