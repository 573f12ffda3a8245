/*
 * Paints the rack screen's button images and the search dialog picture with QPainter into
 * fixed-size RGB32 QImages, one function per picture. Each starts from blank() filled with the
 * colour it will sit on, draws a raised rounded face with face(), then adds a symbol or caption;
 * priority colours come from rackgrid, so a button matches the tiles of that priority.
 * SearchLayout holds the tap rectangles in picture pixels and search_picture() draws its keys at
 * those same rectangles, which keeps the shown keys and the hit areas aligned.
 */
#include "racks/rack_pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "racks/rack_grid.h"
#include "shell/fonts.h"

namespace rackpictures {

namespace {

const QColor kWindow(74, 80, 85);  // the rack screen's background
const QColor kPanel(23, 49, 74);
const QColor kGold(233, 176, 25);
const QColor kWhite(255, 255, 255);

QFont font(int pixel_size, bool bold = true) {
    shell::register_font_substitutes();
    QFont f("Arial");
    // Pixel size rather than point size, so captions fit the fixed picture sizes whatever the
    // screen DPI.
    f.setPixelSize(pixel_size);
    f.setBold(bold);
    return f;
}

QImage blank(const QSize& size, const QColor& fill) {
    // RGB32 has no alpha: the fill colour is the backdrop, so the corners outside a rounded face
    // blend into whatever the picture sits on.
    QImage img(size, QImage::Format_RGB32);
    img.fill(fill);
    return img;
}

// A raised rounded touch button over the whole picture.
void face(QPainter& p, const QRectF& r, const QColor& colour, const QColor& edge,
          qreal edge_width) {
    // A top-to-bottom gradient, lighter above and darker below, gives the raised look.
    QLinearGradient grad(r.topLeft(), r.bottomLeft());
    grad.setColorAt(0, colour.lighter(130));
    grad.setColorAt(1, colour.darker(125));
    p.setPen(QPen(edge, edge_width));
    p.setBrush(grad);
    p.drawRoundedRect(r, 9, 9);
    // A faint inner outline 3 pixels in, white at alpha 60, as a highlight.
    p.setPen(QPen(QColor(255, 255, 255, 60), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(3, 3, -3, -3), 6, 6);
}

void arrow(QPainter& p, const QPointF& c, qreal size, bool left, const QColor& colour) {
    QPainterPath path;
    // d flips the triangle: its tip lies 0.55 size past the centre on the pointing side, its base
    // 0.45 size behind, 1.2 size tall.
    const qreal d = left ? -1 : 1;
    path.moveTo(c.x() + d * size * 0.55, c.y());
    path.lineTo(c.x() - d * size * 0.45, c.y() - size * 0.6);
    path.lineTo(c.x() - d * size * 0.45, c.y() + size * 0.6);
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(path);
}

QColor priority_colour(const QString& word) {
    // RETEST takes the rerun yellow; PRIORITY and any unknown word get gold.
    if (word == "RETEST") return rackgrid::kRerun;
    if (word == "RUSH") return rackgrid::kRush;
    if (word == "URGENT") return rackgrid::kUrgent;
    if (word == "CRITICAL") return rackgrid::kCritical;
    return kGold;
}

void drawn_key(QPainter& p, const QRect& r, const QString& caption, const QColor& colour,
               const QColor& text, int text_px) {
    // Inset by one pixel so the 2-pixel edge is not clipped at the key's rectangle.
    face(p, QRectF(r).adjusted(1, 1, -1, -1), colour, colour.darker(170), 2);
    p.setPen(text);
    p.setFont(font(text_px));
    p.drawText(r, Qt::AlignCenter, caption);
}

}  // namespace

QImage nav_button(const QString& tag) {
    QImage img = blank(kNavSize, kPanel);  // the buttons sit on the rack panel
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(1, 1, kNavSize.width() - 2, kNavSize.height() - 2);
    face(p, r, QColor(60, 78, 96), QColor(20, 30, 40), 2);
    const QPointF c = r.center();
    // Any tag other than PREV or NEXT, FIND included, draws the magnifying glass.
    if (tag == "PREV") {
        arrow(p, c, 24, true, kGold);
    } else if (tag == "NEXT") {
        arrow(p, c, 24, false, kGold);
    } else {
        // A magnifying glass: search the outstanding racks.
        p.setPen(QPen(kGold, 4, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // The lens sits up and left of centre; the handle runs down and right from near its rim.
        p.drawEllipse(QRectF(c.x() - 13, c.y() - 14, 20, 20));
        p.drawLine(QPointF(c.x() + 4, c.y() + 3), QPointF(c.x() + 13, c.y() + 12));
    }
    return img;
}

QImage priority_button(const QString& word, bool on) {
    QImage img = blank(kPrioritySize, kWindow);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(1, 1, kPrioritySize.width() - 2, kPrioritySize.height() - 2);
    const QColor signal = priority_colour(word);
    if (on) {
        // Chosen: a face in the priority colour with a white edge; idle: a panel-coloured face
        // edged in the priority colour.
        face(p, r, signal, kWhite, 3);
    } else {
        face(p, r, kPanel, signal, 3);
    }
    // The all-racks button reads ALL rather than PRIORITY.
    const QString caption = word == "PRIORITY" ? QStringLiteral("ALL") : word;
    QColor text = on ? QColor(20, 24, 28) : kWhite;
    if (on && word == "URGENT") text = kWhite;  // white reads better on the red face
    p.setPen(text);
    // Only captions longer than 6 characters, CRITICAL among the listed words, get the smaller
    // 15-pixel font.
    p.setFont(font(caption.size() > 6 ? 15 : 17));
    p.drawText(r.toRect(), Qt::AlignCenter, caption);
    return img;
}

QImage save_on() {
    QImage img = blank(kSaveSize, kWindow);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    face(p, QRectF(1, 1, kSaveSize.width() - 2, kSaveSize.height() - 2), QColor(40, 120, 60),
         QColor(20, 60, 30), 2);
    // A disk symbol: a result waits to be saved.
    p.setPen(QPen(kWhite, 2));
    p.setBrush(QColor(30, 90, 45));
    // Disk body from x 16 to 44 with a white shutter along its top; the caption's box starts at x
    // 52, clear of it.
    p.drawRoundedRect(QRectF(16, 14, 28, 28), 3, 3);
    p.setBrush(kWhite);
    p.drawRect(QRectF(22, 14, 16, 9));
    p.setPen(kWhite);
    p.setFont(font(20));
    p.drawText(QRect(52, 0, 92, kSaveSize.height()), Qt::AlignCenter, "SAVE");
    return img;
}

QImage exit_button() {
    QImage img = blank(kExitSize, kWindow);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    face(p, QRectF(1, 1, kExitSize.width() - 2, kExitSize.height() - 2), QColor(140, 50, 40),
         QColor(70, 20, 15), 2);
    // A power symbol.
    const QPointF c(28, kExitSize.height() / 2.0);
    p.setPen(QPen(kWhite, 3.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt arcs take sixteenths of a degree: starting at 120 degrees and sweeping 300 leaves a
    // 60-degree gap at the top, where the stem is drawn.
    p.drawArc(QRectF(c.x() - 11, c.y() - 10, 22, 22), 120 * 16, 300 * 16);
    p.drawLine(QPointF(c.x(), c.y() - 14), QPointF(c.x(), c.y() - 1));
    p.setPen(kWhite);
    p.setFont(font(20));
    p.drawText(QRect(46, 0, kExitSize.width() - 54, kExitSize.height()), Qt::AlignCenter, "EXIT");
    return img;
}

QImage rack_pointer() {
    QImage img = blank(kPointerSize, kPanel);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // A small rack: a tray with two rows of bottles.
    p.setPen(QPen(kGold, 2));
    p.setBrush(Qt::NoBrush);
    // The tray leaves 6 pixels above and 4 below inside the 30 by 36 picture.
    p.drawRoundedRect(QRectF(2, 6, kPointerSize.width() - 4, kPointerSize.height() - 10), 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(kGold);
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 3; ++col) {
            // Two rows of three 6-pixel bottles, 7.5 pixels apart across and 10 down.
            p.drawEllipse(QRectF(6 + col * 7.5, 11 + row * 10, 6, 6));
        }
    }
    return img;
}

SearchLayout::SearchLayout() {
    // The pad lines up with the work-order box: from wo.left() 360 the columns start at 360, 448
    // and 536, and the third ends at 615, the box's right edge.
    const int left = wo.left();
    const int top = 72;
    const int w = 79;
    const int h = 54;
    const int gap_x = 9;
    const int gap_y = 8;
    auto key = [&](int row, int col) {
        // Rows step 62 pixels from 72: rows 0 to 3 start at 72, 134, 196 and 258.
        return QRect(left + col * (w + gap_x), top + row * (h + gap_y), w, h);
    };
    // Digit d sits at row (d - 1) / 3, column (d - 1) % 3: 5 lands at row 1, column 1.
    for (int d = 1; d <= 9; ++d) digit[static_cast<size_t>(d)] = key((d - 1) / 3, (d - 1) % 3);
    digit[0] = key(3, 1);
    clear = key(3, 0);
    go = key(3, 2);
}

QImage search_picture() {
    const SearchLayout l;
    // The rectangles come from a default-built SearchLayout, so they equal those of any other
    // default-built one used for hit testing.
    QImage img = blank(l.size, kWhite);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The list well and the input box frame.
    p.setPen(QPen(QColor(87, 99, 110), 3));
    p.setBrush(Qt::NoBrush);
    // The frames are drawn 2 pixels outside the list and input rectangles, so the 3-pixel pen
    // leaves their insides clear.
    p.drawRoundedRect(QRectF(l.list).adjusted(-2, -2, 2, 2), 6, 6);
    p.drawRoundedRect(QRectF(l.wo).adjusted(-2, -2, 2, 2), 6, 6);
    const QColor key(86, 92, 98);
    // All ten digits share one grey key colour.
    for (int d = 0; d <= 9; ++d) {
        drawn_key(p, l.digit[static_cast<size_t>(d)], QString::number(d), key, kWhite, 26);
    }
    drawn_key(p, l.clear, "CLEAR", QColor(140, 50, 40), kWhite, 16);
    drawn_key(p, l.go, "GO", QColor(40, 120, 60), kWhite, 22);
    drawn_key(p, l.refresh, "REFRESH", QColor(60, 78, 96), kGold, 16);
    drawn_key(p, l.get_rack, "GET RACK", QColor(40, 120, 60), kWhite, 16);
    drawn_key(p, l.exit, "EXIT", QColor(60, 78, 96), kGold, 16);
    return img;
}

}  // namespace rackpictures
