// Twips arithmetic and the drawn pictures.

#include <QDir>
#include <QTemporaryDir>

#include "shell/pictures.h"
#include "shell/screen_scale.h"
#include "shell_fixture.h"

namespace shelltest {
namespace {

// Twips per pixel is 1440 over the DPI (1440/96 = 15, /120 = 12, /144 = 10); a DPI of zero or less
// falls back to 15.
TEST(Twips, PerPixelFromLogicalDpi) {
    EXPECT_DOUBLE_EQ(shell::twips_per_pixel(96), 15);
    EXPECT_DOUBLE_EQ(shell::twips_per_pixel(120), 12);
    EXPECT_DOUBLE_EQ(shell::twips_per_pixel(144), 10);
    EXPECT_DOUBLE_EQ(shell::twips_per_pixel(0), 15);
    EXPECT_DOUBLE_EQ(shell::twips_per_pixel(-5), 15);
}

// Edges are rounded and the size is taken between them: left 500/15 = 33.3 → 33 and right 1000/15
// = 66.7 → 67 give width 34; 8485/15 = 565.7 → 566.
TEST(Twips, RectToPixelsRoundsEdges) {
    EXPECT_EQ(shell::twips_rect_to_px({500, 240, 500, 960}, 15), QRect(33, 16, 34, 64));
    EXPECT_EQ(shell::twips_rect_to_px({0, 0, 13455, 8485}, 15), QRect(0, 0, 897, 566));
}

// The exact twips are kept until the widget is moved in pixels; after that the pixel place counts,
// 10 px × 15 = 150 and 20 px × 15 = 300.
TEST(Twips, ControlsKeepTheirTwipsUntilMovedOtherwise) {
    QWidget parent;
    QWidget child(&parent);
    shell::set_twips_geometry(&child, {1234.5, 100.25, 500, 300});
    EXPECT_EQ(shell::twips_geometry(&child), (shell::TwipsRect{1234.5, 100.25, 500, 300}));
    shell::set_twips_left(&child, 9400);
    EXPECT_DOUBLE_EQ(shell::twips_left(&child), 9400);
    EXPECT_DOUBLE_EQ(shell::twips_top(&child), 100.25);
    // Moved in pixels by someone else: the pixel place counts.
    child.move(10, 20);
    EXPECT_EQ(shell::twips_geometry(&child).left, 150);
    EXPECT_EQ(shell::twips_geometry(&child).top, 300);
}

// Every listed name must be known to the drawing code and give a picture of at least 20 by 20
// pixels; an unknown name gives a null image.
TEST(Pictures, EveryPictureIsDrawnAtAReadableSize) {
    const QStringList names = shell::picture_names();
    for (const char* n :
         {"splash.jpg", "keypad.jpg", "alert.jpg", "alert_yesno.jpg", "header_login.jpg",
          "header_lwi.jpg", "header_logo.jpg", "bttn_save_idle.jpg", "cs_s_ready.jpg",
          "cs_s_done.jpg", "cs_w_ready.jpg", "cs_w_done.jpg", "cs_p_ready.jpg", "cs_p_done.jpg"}) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(names.contains(n));
        const QImage img = shell::draw_picture(n);
        ASSERT_FALSE(img.isNull());
        EXPECT_GE(img.width(), 20);
        EXPECT_GE(img.height(), 20);
    }
    EXPECT_TRUE(shell::draw_picture("unknown.jpg").isNull());
    // The keyboard is drawn from the key table at 96 DPI.
    EXPECT_EQ(shell::draw_picture("keypad.jpg").size(), QSize(897, 566));
    // Ready and done markers differ, so the technician can tell them apart.
    EXPECT_NE(shell::draw_picture("cs_s_ready.jpg"), shell::draw_picture("cs_s_done.jpg"));
}

// write_pictures returns the names it wrote; without overwrite it writes only missing files, so a
// second run returns nothing.
TEST(Pictures, WrittenFilesAreKeptUnlessOverwriting) {
    QTemporaryDir dir;
    const QString images = dir.path() + "/images";
    QStringList written = shell::write_pictures(images, false);
    EXPECT_EQ(written.size(), shell::picture_names().size());
    for (const QString& n : written)
        EXPECT_FALSE(QImage(images + "/" + n).isNull()) << n.toStdString();

    // A laboratory's own picture replaces a drawn one and survives a second run.
    QImage own(10, 10, QImage::Format_RGB32);
    own.fill(Qt::red);
    ASSERT_TRUE(own.save(images + "/splash.jpg", "JPG"));
    EXPECT_TRUE(shell::write_pictures(images, false).isEmpty());
    EXPECT_EQ(QImage(images + "/splash.jpg").size(), QSize(10, 10));

    // The globals are reset before and after, so the test's Images_Dir does not leak into later
    // tests.
    reset_globals_for_tests();
    g().Images_Dir = images + "/";
    EXPECT_EQ(shell::load_picture("splash.jpg").size(), QSize(10, 10));
    QFile::remove(images + "/alert.jpg");
    EXPECT_EQ(shell::load_picture("alert.jpg").size(), shell::draw_picture("alert.jpg").size())
        << "a missing file is drawn instead";
    reset_globals_for_tests();

    EXPECT_EQ(shell::write_pictures(images, true).size(), shell::picture_names().size());
    EXPECT_EQ(QImage(images + "/splash.jpg").size(), shell::draw_picture("splash.jpg").size());
}

}  // namespace
}  // namespace shelltest

namespace shelltest {
namespace {

// The factor is the smaller of width/1280 and height/1024; for 1600×1200 that is min(1.25,
// 1.171875); a size of zero or less gives 1.
TEST(ScreenScale, FitsTheDesignedScreenIntoTheScreen) {
    const struct {
        QSize screen;
        double factor;
    } cases[] = {
        {{1280, 1024}, 1.0},            // the designed screen: exactly as laid out
        {{1920, 1080}, 1080 / 1024.0},  // wide: the height decides
        {{1600, 1200}, 1.171875},
        {{2560, 1440}, 1.40625},
        {{1024, 768}, 0.75},
        {{1280, 800}, 0.78125},
        {{1024, 1280}, 0.8},  // tall: the width decides
        {{0, 0}, 1.0},
        {{-5, 768}, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen.width() << "x" << c.screen.height());
        EXPECT_DOUBLE_EQ(shell::screen_scale_factor(c.screen), c.factor);
    }
}

}  // namespace
}  // namespace shelltest
