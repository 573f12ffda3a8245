/*
 * Paints each station picture with QPainter into a QImage, using a small set of shared helpers:
 * gradient panels, raised buttons with captions, and the drop emblem. A static table maps each
 * file name to its painter. draw_picture and picture_names read only that table. load_picture
 * prefers a readable file in the images folder and falls back to the painter. write_pictures saves
 * every painted picture as a JPEG so the folder can be filled or refreshed.
 */
#include "shell/pictures.h"

#include <QDir>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <functional>
#include <map>

#include "data/globals.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "shell/fonts.h"
#include "shell/keypad_layout.h"

namespace shell {

namespace {

// The station's scheme: deep blue panels, grey-blue borders, gold captions.
const QColor kPanel(23, 49, 74);
const QColor kPanelLight(44, 61, 77);
const QColor kBorder(87, 99, 110);
const QColor kGold(233, 176, 25);
const QColor kWhite(255, 255, 255);
const QColor kBody(30, 33, 36);

// The size is set in pixels rather than points, so a caption's size in the picture does not depend
// on the screen's DPI.
QFont font(const QString& family, int pixel_size, bool bold = true) {
    QFont f(family);
    f.setPixelSize(pixel_size);
    f.setBold(bold);
    return f;
}

// RGB32 has no alpha channel, so every picture starts fully opaque in the given colour, and
// translucent strokes blend onto it.
QImage blank(int w, int h, const QColor& fill) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(fill);
    return img;
}

void rounded_panel(QPainter& p, const QRectF& r, const QColor& top, const QColor& bottom,
                   const QColor& border, qreal radius, qreal border_width) {
    // The gradient runs vertically from the rectangle's top edge to its bottom edge, so top
    // colours the upper part and bottom the lower part, whatever the width.
    QLinearGradient grad(r.topLeft(), r.bottomLeft());
    grad.setColorAt(0, top);
    grad.setColorAt(1, bottom);
    p.setPen(QPen(border, border_width));
    p.setBrush(grad);
    p.drawRoundedRect(r, radius, radius);
}

// A raised touch button with its caption drawn in.
void drawn_button(QPainter& p, const QRect& r, const QString& caption, const QColor& face,
                  const QColor& text, int text_px) {
    // The face is inset by 1 pixel so the 2-pixel border stays inside r. Its gradient runs from
    // lighter to darker versions of face, with a still darker border.
    rounded_panel(p, QRectF(r).adjusted(1, 1, -1, -1), face.lighter(135), face.darker(125),
                  face.darker(170), 10, 2);
    // A faint white ring inset 4 pixels gives the raised look; NoBrush keeps it from covering the
    // face.
    p.setPen(QPen(QColor(255, 255, 255, 70), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(r).adjusted(4, 4, -4, -4), 7, 7);
    p.setPen(text);
    p.setFont(font("Arial", text_px));
    p.drawText(r, Qt::AlignCenter, caption);
}

// An oil drop, the station's emblem.
void drop(QPainter& p, const QPointF& centre, qreal size, const QColor& colour) {
    QPainterPath path;
    const qreal r = size / 2;
    // The outline starts at the tip, 0.95 × size above the centre. It curves down the right side
    // to the circle's equator at (centre.x + r, centre.y).
    path.moveTo(centre.x(), centre.y() - size * 0.95);
    path.cubicTo(centre.x() + r * 0.3, centre.y() - size * 0.55, centre.x() + r,
                 centre.y() - r * 0.3, centre.x() + r, centre.y());
    // In Qt a negative sweep runs clockwise on screen, so the arc from 0 to -180 degrees traces
    // the lower half of the circle, ending at its left edge.
    path.arcTo(QRectF(centre.x() - r, centre.y() - r, size, size), 0, -180);
    path.cubicTo(centre.x() - r, centre.y() - r * 0.3, centre.x() - r * 0.3,
                 centre.y() - size * 0.55, centre.x(), centre.y() - size * 0.95);
    // The gradient's centre sits up and to the left of the middle, so the drop looks lit from that
    // side.
    QRadialGradient grad(centre + QPointF(-r * 0.3, -r * 0.3), size);
    grad.setColorAt(0, colour.lighter(150));
    grad.setColorAt(1, colour.darker(160));
    p.setPen(Qt::NoPen);
    p.setBrush(grad);
    p.drawPath(path);
}

QImage splash() {
    // A black band across the top carries the login screen's "Login" and "Exit" buttons.
    QImage img = blank(640, 470, Qt::black);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Shifting everything down 70 pixels leaves the top 70 rows black. The 388-high panel then
    // spans rows 76 to 464 of the 470-row image.
    p.translate(0, 70);
    rounded_panel(p, QRectF(6, 6, 628, 388), kPanel.lighter(115), QColor(8, 18, 28), kBorder, 24,
                  3);
    drop(p, QPointF(118, 190), 120, kGold);
    p.setPen(kGold);
    p.setFont(font("Arial", 96));
    p.drawText(QRect(200, 70, 420, 120), Qt::AlignLeft | Qt::AlignVCenter, "JXR");
    p.setPen(kWhite);
    p.setFont(font("Arial", 34));
    p.drawText(QRect(204, 186, 420, 50), Qt::AlignLeft | Qt::AlignVCenter, "PQ STATION");
    p.setPen(QColor(200, 208, 216));
    p.setFont(font("Arial", 18, false));
    p.drawText(QRect(206, 238, 420, 30), Qt::AlignLeft | Qt::AlignVCenter,
               "Particle quantifier workstation");
    p.setPen(QPen(kGold, 2));
    p.drawLine(40, 300, 600, 300);
    p.setPen(QColor(170, 180, 190));
    p.setFont(font("Arial", 16, false));
    p.drawText(QRect(40, 310, 560, 60), Qt::AlignCenter,
               "Oil analysis laboratory  -  tap Login to start");
    return img;
}

QImage keypad() {
    // Twips become pixels at 15 per pixel, with +0.5 rounding to the nearest whole pixel. For
    // example, the 13455 × 8485 twip keypad becomes 897 × 566 pixels.
    const double tpp = 15.0;  // the picture is drawn at 96 DPI
    const int w = static_cast<int>(keypad_width_twips() / tpp + 0.5);
    const int h = static_cast<int>(keypad_height_twips() / tpp + 0.5);
    QImage img = blank(w, h, Qt::black);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    rounded_panel(p, QRectF(2, 2, w - 4, h - 4), QColor(58, 62, 66), kBody, kBorder, 18, 3);
    // Well of the input box.
    const QRectF in(kInputBox[0] / tpp - 4, kInputBox[1] / tpp - 4, kInputBox[2] / tpp + 8,
                    kInputBox[3] / tpp + 8);
    p.setPen(QPen(QColor(20, 20, 20), 2));
    p.setBrush(QColor(74, 74, 74));
    p.drawRoundedRect(in, 8, 8);
    for (const KeyPlace& k : keypad_layout()) {
        // Each key is drawn at its layout place converted the same way. The first key, at 480,
        // 2920 and 855 wide, lands at 32, 195 with width 57.
        const QRect r(static_cast<int>(k.left / tpp + 0.5), static_cast<int>(k.top / tpp + 0.5),
                      static_cast<int>(k.width / tpp + 0.5),
                      static_cast<int>(k.height / tpp + 0.5));
        const bool command = k.tag.startsWith("CMD_");
        // Command keys get a bluer face and smaller captions. Enter is green and Cancel red, both
        // with white text; the other commands keep the blue face with gold text.
        QColor face = command ? QColor(60, 78, 96) : QColor(86, 92, 98);
        QColor text = kWhite;
        if (k.tag == "CMD_ENTER") {
            face = QColor(40, 120, 60);
        } else if (k.tag == "CMD_CANCEL") {
            face = QColor(140, 50, 40);
        } else if (command) {
            text = kGold;
        }
        drawn_button(p, r, k.caption, face, text, command ? 17 : 24);
    }
    return img;
}

QImage alert_picture() {
    // Sizes and button places come from AlertLayout, the same struct that gives the dialog's
    // button and text areas, so the drawn OK button lies where that layout puts it.
    const AlertLayout l;
    QImage img = blank(l.size.width(), l.size.height(), Qt::black);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    rounded_panel(p, QRectF(2, 2, l.size.width() - 4, l.size.height() - 4), kPanel.lighter(120),
                  QColor(12, 26, 40), kGold, 16, 3);
    drawn_button(p, l.ok, "OK", QColor(60, 78, 96), kGold, 26);
    return img;
}

QImage alert_yesno_picture() {
    const AlertYesNoLayout l;
    QImage img = blank(l.size.width(), l.size.height(), Qt::black);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    rounded_panel(p, QRectF(2, 2, l.size.width() - 4, l.size.height() - 4), kPanel.lighter(120),
                  QColor(12, 26, 40), kGold, 16, 3);
    // Yes, No and Exit are drawn at the rectangles AlertYesNoLayout gives. Only Exit keeps the
    // neutral face with gold text.
    drawn_button(p, l.yes, "Yes", QColor(40, 120, 60), kWhite, 26);
    drawn_button(p, l.no, "No", QColor(140, 50, 40), kWhite, 26);
    drawn_button(p, l.exit, "Exit", QColor(60, 78, 96), kGold, 26);
    return img;
}

QImage header_login() {
    QImage img = blank(64, 64, kPanel);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kGold, 3));
    p.setBrush(kPanelLight);
    p.drawEllipse(QRectF(3, 3, 58, 58));
    // A person with a return arrow: back to the login screen.
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    p.drawEllipse(QRectF(22, 12, 18, 18));
    // Qt measures chord angles in sixteenths of a degree, so 0 to 180 × 16 is the upper half of
    // the ellipse, drawn as the shoulders below the head.
    p.drawChord(QRectF(13, 32, 36, 34), 0, 180 * 16);
    p.setPen(QPen(kGold, 4, Qt::SolidLine, Qt::RoundCap));
    // Three gold strokes from the point (46, 20) form an arrow pointing left: a shaft to the right
    // and two barbs.
    p.drawLine(QPointF(46, 20), QPointF(56, 20));
    p.drawLine(QPointF(46, 20), QPointF(50, 15));
    p.drawLine(QPointF(46, 20), QPointF(50, 25));
    return img;
}

QImage header_document() {
    QImage img = blank(64, 64, kPanel);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath page;
    // The page outline cuts the top-right corner from (42, 4) down to (54, 16), like a folded
    // page.
    page.moveTo(12, 4);
    page.lineTo(42, 4);
    page.lineTo(54, 16);
    page.lineTo(54, 60);
    page.lineTo(12, 60);
    page.closeSubpath();
    p.setPen(QPen(kGold, 2));
    p.setBrush(kWhite);
    p.drawPath(page);
    p.setPen(QPen(QColor(120, 130, 140), 2));
    // The loop draws three text lines, at y = 40, 47 and 54.
    for (int y = 40; y <= 54; y += 7) p.drawLine(18, y, 48, y);
    p.setPen(kPanel);
    p.setFont(font("Arial", 15));
    p.drawText(QRect(12, 14, 42, 22), Qt::AlignCenter, "LWI");
    return img;
}

QImage header_logo() {
    QImage img = blank(200, 56, kPanel);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    drop(p, QPointF(24, 36), 30, kGold);
    p.setPen(kWhite);
    p.setFont(font("Arial", 18));
    p.drawText(QRect(48, 6, 150, 24), Qt::AlignLeft | Qt::AlignVCenter, "OIL ANALYSIS");
    p.setPen(kGold);
    p.setFont(font("Arial", 13, false));
    p.drawText(QRect(48, 30, 150, 20), Qt::AlignLeft | Qt::AlignVCenter, "laboratory station");
    return img;
}

QImage save_idle() {
    QImage img = blank(150, 56, QColor(74, 80, 85));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The button is drawn with an empty caption so that the disk symbol and the "SAVE" text can be
    // placed separately beside each other.
    drawn_button(p, QRect(0, 0, 150, 56), "", QColor(88, 96, 104), kWhite, 20);
    // A disk symbol, greyed: nothing waits to be saved.
    p.setPen(QPen(QColor(170, 176, 182), 2));
    p.setBrush(QColor(120, 128, 136));
    p.drawRoundedRect(QRectF(16, 14, 28, 28), 3, 3);
    p.setBrush(QColor(170, 176, 182));
    p.drawRect(QRectF(22, 14, 16, 9));
    p.setPen(QColor(200, 204, 208));
    p.setFont(font("Arial", 20));
    p.drawText(QRect(52, 0, 92, 56), Qt::AlignCenter, "SAVE");
    return img;
}

// View markers of screening stations: S (screen), W (water), P (picture); grey while the view
// is outstanding, green when it is done.
QImage marker(QChar letter, bool done) {
    // Only the circle's colours depend on done: green fill and border when done, grey when
    // outstanding; the letter stays white in both.
    QImage img = blank(24, 24, QColor(74, 80, 85));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(done ? QColor(20, 90, 30) : QColor(60, 66, 72), 1.5));
    p.setBrush(done ? QColor(50, 170, 70) : QColor(150, 156, 162));
    p.drawEllipse(QRectF(1, 1, 22, 22));
    p.setPen(kWhite);
    p.setFont(font("Arial", 14));
    p.drawText(QRect(0, 0, 24, 24), Qt::AlignCenter, QString(letter));
    return img;
}

const std::map<QString, std::function<QImage()>>& painters() {
    // A std::map orders its keys with QString's comparison, so anything iterating the table, such
    // as picture_names, gets the names in sorted order, not the order written here.
    static const std::map<QString, std::function<QImage()>> table = {
        {kSplashPicture, splash},
        {kKeypadPicture, keypad},
        {kAlertPicture, alert_picture},
        {kAlertYesNoPicture, alert_yesno_picture},
        {kHeaderLoginPicture, header_login},
        {kHeaderDocumentPicture, header_document},
        {kHeaderLogoPicture, header_logo},
        {"bttn_save_idle.jpg", save_idle},
        {"cs_s_ready.jpg", [] { return marker('S', false); }},
        {"cs_s_done.jpg", [] { return marker('S', true); }},
        {"cs_w_ready.jpg", [] { return marker('W', false); }},
        {"cs_w_done.jpg", [] { return marker('W', true); }},
        {"cs_p_ready.jpg", [] { return marker('P', false); }},
        {"cs_p_done.jpg", [] { return marker('P', true); }},
    };
    return table;
}

}  // namespace

QStringList picture_names() {
    QStringList names;
    for (const auto& entry : painters()) names << entry.first;
    return names;
}

QImage draw_picture(const QString& name) {
    // register_font_substitutes runs before any painter, on every call, including for unknown
    // names.
    register_font_substitutes();
    const auto it = painters().find(name);
    // An unknown name yields a null QImage and runs no painter.
    return it == painters().end() ? QImage() : it->second();
}

QString images_folder() {
    // An explicit Images_Dir wins and gets a trailing separator. Until it is set, the folder is
    // images/ under the working directory.
    if (!g().Images_Dir.isEmpty()) return platform::with_separator(g().Images_Dir);
    return platform::working_dir() + "images/";
}

QPixmap load_picture(const QString& name) {
    const QString path = images_folder() + name;
    // A file that exists but cannot be decoded gives a null pixmap and falls back to the painted
    // picture, the same as a missing file.
    if (QFile::exists(path)) {
        QPixmap pm(path);
        if (!pm.isNull()) return pm;
    }
    return QPixmap::fromImage(draw_picture(name));
}

QStringList write_pictures(const QString& folder, bool overwrite) {
    const QString dir = platform::with_separator(folder);
    // mkpath also succeeds when the folder already exists, so only a failure to create it raises.
    if (!QDir().mkpath(dir)) {
        throw platform::RuntimeError(platform::err::PathNotFound,
                                     "Cannot create the folder " + dir);
    }
    QStringList written;
    for (const QString& name : picture_names()) {
        const QString path = dir + name;
        // Without overwrite, existing files are skipped and left out of the returned list.
        if (!overwrite && QFile::exists(path)) continue;
        // Saved as JPEG at quality 92. If one save fails, the files already written stay on disk
        // but the list of their names is not returned, because the exception leaves first.
        if (!draw_picture(name).save(path, "JPG", 92)) {
            throw platform::RuntimeError(platform::err::PathNotFound, "Cannot write " + path);
        }
        written << name;
    }
    return written;
}

}  // namespace shell
