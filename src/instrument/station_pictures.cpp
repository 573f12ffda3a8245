/*
 * Draws the station's buttons, display frame and waiting pictures with QPainter, so the window has
 * images even without picture files. load_station_picture prefers an image file of the same name
 * in the images folder and falls back to draw_station_picture. That function maps each name listed
 * by station_picture_names to a drawing, and gives a null image for any other name. One button
 * function builds the enabled, disabled and selected variants.
 */
#include "instrument/station_pictures.h"

#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "shell/pictures.h"

namespace instrument {

namespace {

const QColor kPanel(23, 49, 74);
const QColor kBorder(87, 99, 110);
const QColor kGold(233, 176, 25);
const QColor kGrey(120, 126, 132);

QFont caption_font(int pixel_size) {
    // The size is set in pixels, so captions fit the fixed image sizes whatever the screen's
    // resolution.
    QFont f("Arial");
    f.setPixelSize(pixel_size);
    f.setBold(true);
    return f;
}

// A raised touch button; the disabled look is flat and grey.
QImage button(const QString& caption, bool enabled, bool selected = false) {
    // Transparent corners: the button lies on the window and on the darker mode panel alike.
    QImage img(128, 64, QImage::Format_ARGB32_Premultiplied);
    // The premultiplied ARGB format keeps the corners transparent, while the other pictures use
    // opaque RGB32.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The 2-pixel inset leaves room for the 2-pixel border so it is not clipped at the image edge.
    const QRectF r(2, 2, 124, 60);
    QColor face = enabled ? QColor(0, 73, 127) : QColor(70, 76, 82);
    // Selected overrides the face colour whether or not the button is enabled.
    if (selected) face = QColor(19, 68, 114);
    QLinearGradient grad(r.topLeft(), r.bottomLeft());
    // Enabled faces go from light to dark to look raised, while disabled ones change only
    // slightly.
    grad.setColorAt(0, enabled ? face.lighter(140) : face);
    grad.setColorAt(1, enabled ? face.darker(130) : face.darker(110));
    // A selected button gets a gold border; otherwise the border is a darker face colour, or grey
    // when disabled.
    p.setPen(QPen(selected ? kGold : (enabled ? face.darker(170) : kGrey), 2));
    p.setBrush(grad);
    p.drawRoundedRect(r, 10, 10);
    p.setPen(enabled ? kGold : kGrey);
    // Captions longer than 8 characters get 15 px: "CALIBRATE" (9) does, while "ADVANCED" (8)
    // stays at 18 px.
    p.setFont(caption_font(caption.size() > 8 ? 15 : 18));
    p.drawText(r, Qt::AlignCenter, caption);
    return img;
}

QImage display() {
    QImage img(400, 110, QImage::Format_RGB32);
    img.fill(QColor(74, 80, 85));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kBorder, 3));
    p.setBrush(QColor(12, 24, 36));
    p.drawRoundedRect(QRectF(3, 3, 394, 104), 12, 12);
    // An inner outline in white at alpha 40, faint over the dark face.
    p.setPen(QPen(QColor(255, 255, 255, 40), 1));
    p.drawRoundedRect(QRectF(10, 10, 380, 90), 8, 8);
    return img;
}

// The instrument seen from the front: a housing with the sample holder and a bottle in it.
QImage instrument_picture() {
    QImage img(240, 150, QImage::Format_RGB32);
    img.fill(kPanel);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kBorder, 3));
    p.setBrush(QColor(200, 204, 208));
    p.drawRoundedRect(QRectF(30, 30, 180, 100), 10, 10);
    p.setBrush(QColor(40, 44, 48));
    p.drawEllipse(QPointF(120, 70), 26, 26);
    p.setBrush(QColor(160, 110, 20));
    p.drawRoundedRect(QRectF(108, 52, 24, 36), 4, 4);
    p.setPen(kGold);
    p.setFont(caption_font(14));
    // The caption runs across the top strip, above the housing.
    p.drawText(QRectF(0, 4, 240, 24), Qt::AlignCenter, "READING ...");
    return img;
}

QImage scale_picture() {
    QImage img(240, 150, QImage::Format_RGB32);
    img.fill(kPanel);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kBorder, 3));
    p.setBrush(QColor(200, 204, 208));
    // A base, a pan and the post joining them.
    p.drawRect(QRectF(50, 100, 140, 30));
    p.drawRect(QRectF(70, 70, 100, 12));
    p.drawRect(QRectF(112, 82, 16, 18));
    p.setPen(kGold);
    p.setFont(caption_font(14));
    p.drawText(QRectF(0, 4, 240, 24), Qt::AlignCenter, "WEIGHING ...");
    return img;
}

}  // namespace

QStringList station_picture_names() {
    // Thirteen names, each of which draw_station_picture handles.
    return {kDisplayPicture,    kConnectPicture, kConnectOffPicture, kCalibPicture,
            kCalibOffPicture,   kStartPicture,   kStartOffPicture,   kManualPicture,
            kManualOnPicture,   kAutoPicture,    kAutoOnPicture,     kStableJxrPicture,
            kStableScalePicture};
}

QImage draw_station_picture(const QString& name) {
    if (name == kDisplayPicture) return display();
    if (name == kConnectPicture) return button("CONNECT", true);
    if (name == kConnectOffPicture) return button("CONNECT", false);
    if (name == kCalibPicture) return button("CALIBRATE", true);
    if (name == kCalibOffPicture) return button("CALIBRATE", false);
    if (name == kStartPicture) return button("START", true);
    if (name == kStartOffPicture) return button("START", false);
    if (name == kManualPicture) return button("MANUAL", true);
    if (name == kManualOnPicture) return button("MANUAL", true, true);
    // The auto pictures carry the caption "ADVANCED".
    if (name == kAutoPicture) return button("ADVANCED", true);
    if (name == kAutoOnPicture) return button("ADVANCED", true, true);
    if (name == kStableJxrPicture) return instrument_picture();
    if (name == kStableScalePicture) return scale_picture();
    return QImage();
}

QPixmap load_station_picture(const QString& name) {
    // The name is appended directly to the folder path.
    const QString path = shell::images_folder() + name;
    if (QFile::exists(path)) {
        QPixmap pm(path);
        // A file that exists but does not load falls back to the drawing.
        if (!pm.isNull()) return pm;
    }
    return QPixmap::fromImage(draw_station_picture(name));
}

}  // namespace instrument
