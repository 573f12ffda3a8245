#pragma once
// The pictures the screens show, drawn for this station by code: the login splash, the keyboard of
// the keypad, the dialog backgrounds with their drawn buttons, the header's pictures, the rack
// screen's idle save button and the view markers of screening stations. The station loads each
// one from its images folder; a picture missing there is drawn in memory instead, so a fresh
// folder still shows every screen. `jxr-pictures` writes them all as files into an images folder.

#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

namespace shell {

// File names of every picture drawn here.
QStringList picture_names();
// The picture of that name; a null image for a name not drawn here.
QImage draw_picture(const QString& name);
// The file <Images_Dir>/name when it can be read, else the drawn picture (null when neither).
QPixmap load_picture(const QString& name);
// The images folder in use: Images_Dir, or <working directory>/images/ before it is set.
QString images_folder();
// Writes the drawn pictures into folder (created when missing). Existing files are kept unless
// overwrite is true. Returns the names written; raises platform::RuntimeError when a file cannot
// be written.
QStringList write_pictures(const QString& folder, bool overwrite);

// Picture file names used by the shell's screens.
inline constexpr const char* kSplashPicture = "splash.jpg";
inline constexpr const char* kKeypadPicture = "keypad.jpg";
inline constexpr const char* kAlertPicture = "alert.jpg";
inline constexpr const char* kAlertYesNoPicture = "alert_yesno.jpg";
inline constexpr const char* kHeaderLoginPicture = "header_login.jpg";
inline constexpr const char* kHeaderDocumentPicture = "header_lwi.jpg";
inline constexpr const char* kHeaderLogoPicture = "header_logo.jpg";

// Where the dialog pictures have their drawn buttons and their text area (pixels of the picture).
struct AlertLayout {
    QSize size{520, 300};
    QRect message{32, 28, 456, 176};
    QRect ok{190, 222, 140, 56};
};
struct AlertYesNoLayout {
    QSize size{620, 360};
    QRect message{32, 28, 556, 226};
    QRect yes{44, 276, 160, 60};
    QRect no{230, 276, 160, 60};
    QRect exit{416, 276, 160, 60};
};

}  // namespace shell
