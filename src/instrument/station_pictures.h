#pragma once
// The pictures of the instrument station window, drawn by code: the result display, the connect,
// calibrate and start buttons (enabled and disabled looks), the two sampling-mode buttons
// (unselected and selected) and the two pictures of the result-stabilising window. A file of the
// same name in the images folder takes precedence, so a site can use its own artwork.

#include <QImage>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace instrument {

inline constexpr const char* kDisplayPicture = "jxr_display.jpg";
inline constexpr const char* kConnectPicture = "jxr_connect.jpg";
inline constexpr const char* kConnectOffPicture = "jxr_connect_off.jpg";
inline constexpr const char* kCalibPicture = "jxr_calib.jpg";
inline constexpr const char* kCalibOffPicture = "jxr_calib_off.jpg";
inline constexpr const char* kStartPicture = "jxr_start.jpg";
inline constexpr const char* kStartOffPicture = "jxr_start_off.jpg";
inline constexpr const char* kManualPicture = "jxr_manual.jpg";
inline constexpr const char* kManualOnPicture = "jxr_manual_on.jpg";
inline constexpr const char* kAutoPicture = "jxr_auto.jpg";
inline constexpr const char* kAutoOnPicture = "jxr_auto_on.jpg";
inline constexpr const char* kStableJxrPicture = "stable_jxr.jpg";
inline constexpr const char* kStableScalePicture = "stable_scale.jpg";

QStringList station_picture_names();
// The drawn picture; a null image for a name not drawn here.
QImage draw_station_picture(const QString& name);
// The file in the images folder when it can be read, else the drawn picture.
QPixmap load_station_picture(const QString& name);

}  // namespace instrument
