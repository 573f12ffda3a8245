// The header panel: station line, technician's name, layout arithmetic and its taps.

#include "shell_fixture.h"

namespace shelltest {
namespace {

class HeaderTest : public ShellTest {
  protected:
    // Returns the shared header form, so every test works on the same instance.
    Form_Header& header() { return forms().Header(); }
};

// The line is the station, then " STATION ", then "[ group ]" with the group trimmed, added only
// when the group is not blank. header_station_line and showStation must produce the same text. An
// empty station still gives " STATION ".
TEST_F(HeaderTest, StationLineWithAndWithoutTestGroup) {
    struct Case {
        const char* station;
        const char* group;
        const char* line;
    };
    const Case cases[] = {
        {"JXR", "PQ", "JXR STATION [ PQ ]"},
        {"JXR", "  PQ ", "JXR STATION [ PQ ]"},
        {"JXR", "", "JXR STATION "},
        {"JXR", "   ", "JXR STATION "},
        {"", "", " STATION "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        EXPECT_EQ(header_station_line(c.station, c.group), c.line);
        the_Employee().Station = c.station;
        g().Curr_TestGroup = c.group;
        header().showStation();
        EXPECT_EQ(header().lbl_Station->text(), c.line);
    }
}

// showUser shows the full name lower-cased. After Employee_Reset the line is empty.
TEST_F(HeaderTest, TechnicianNameIsShownInLowerCase) {
    the_Employee().Full_name = QString("JOHN McKAY");
    header().showUser();
    EXPECT_EQ(header().lbl_UserDesc->text(), "john mckay");
    the_Employee().Employee_Reset();
    header().showUser();
    EXPECT_EQ(header().lbl_UserDesc->text(), "");
}

// On load the header sits at the top left and spans the whole width of the primary screen. The
// panel is filled solid, and each label gets bold Arial in its own size and colour.
TEST_F(HeaderTest, LoadPlacesAndStylesTheControls) {
    the_Employee().Station = "JXR";
    g().Curr_TestGroup = "PQ";
    Form_Header& h = header();
    EXPECT_EQ(h.pos(), QPoint(0, 0));
    EXPECT_EQ(h.width(), QGuiApplication::primaryScreen()->geometry().width());
    EXPECT_EQ(h.palette().color(QPalette::Window), QColor(74, 80, 85));
    EXPECT_TRUE(h.shp_mainPanel->FillSolid);
    EXPECT_EQ(h.shp_mainPanel->FillColor, QColor(23, 49, 74));
    EXPECT_EQ(h.shp_mainPanel->BorderColor, QColor(87, 99, 110));
    EXPECT_EQ(h.lbl_Station->text(), "JXR STATION [ PQ ]");

    struct FontCase {
        QLabel* label;
        int size;
        QColor colour;
    };
    for (const FontCase& f : {FontCase{h.lbl_UserDesc, 10, QColor(255, 255, 255)},
                              FontCase{h.lbl_Station, 22, QColor(233, 176, 25)},
                              FontCase{h.lbl_Status, 8, QColor(255, 255, 255)}}) {
        EXPECT_EQ(f.label->font().family(), "Arial");
        EXPECT_EQ(f.label->font().pointSize(), f.size);
        EXPECT_TRUE(f.label->font().bold());
        EXPECT_EQ(f.label->palette().color(QPalette::WindowText), f.colour);
    }

    const shell::TwipsRect panel = shell::twips_geometry(h.shp_mainPanel);
    const shell::TwipsRect login = shell::twips_geometry(h.img_Login);
    // The login picture is centred vertically on the panel, with the result rounded half to even
    // to whole twips.
    EXPECT_EQ(login.top,
              platform::round_half_even(panel.height * 0.5 + panel.top - login.height * 0.5));
    // The station and user lines start 75 twips, five pixels at 15 twips per pixel, to the right
    // of the login picture.
    EXPECT_DOUBLE_EQ(shell::twips_left(h.lbl_Station), login.width + login.left + 5 * 15);
    EXPECT_DOUBLE_EQ(shell::twips_left(h.lbl_UserDesc), shell::twips_left(h.lbl_Station));

    EXPECT_EQ(h.img_Login->toolTip(), "Click here to return to login screen");
    EXPECT_EQ(h.img_iso->toolTip(),
              "Click here retrieve Laboratory Work Instruction (LWI) for this test");
}

// With a 10000-twip panel and a 500-twip picture, the picture's left edge lands at 9400 from the
// panel's left, leaving 100 twips after it. The status label ends 50 twips before the picture.
TEST_F(HeaderTest, ResizePanelPutsLinkAndStatusAtTheRightEnd) {
    Form_Header& h = header();
    shell::set_twips_width(h.img_iso, 500);
    h.Resize_Panel(10000);
    const double panel_left = shell::twips_left(h.shp_mainPanel);
    EXPECT_DOUBLE_EQ(shell::twips_width(h.shp_mainPanel), 10000);
    EXPECT_DOUBLE_EQ(shell::twips_left(h.img_iso), panel_left + 9400);
    EXPECT_DOUBLE_EQ(shell::twips_left(h.lbl_Status) + shell::twips_width(h.lbl_Status),
                     shell::twips_left(h.img_iso) - 50);
    // On screen the picture sits at the same place, to the pixel.
    EXPECT_EQ(h.img_iso->x(), static_cast<int>(std::lround((panel_left + 9400) / 15)));
}

// A tap on the document picture stamps Last_Activity even when no document is found. The lookup
// key is the test group followed by ';'. Nothing reaches the browser.
TEST_F(HeaderTest, DocumentPictureCountsAsActivityEvenWithoutADocument) {
    PasswordDb db;  // knows no documents: every lookup comes back empty
    g().Curr_TestGroup = "PQ";
    g().Last_Activity = clock.now();
    clock.advance_seconds(200);
    QTest::mouseClick(header().img_iso, Qt::LeftButton);
    EXPECT_EQ(g().Last_Activity, clock.now());
    EXPECT_TRUE(browsed.isEmpty());
    ASSERT_EQ(db.statements.size(), 1);
    EXPECT_TRUE(db.statements[0].contains("'PQ;'"));

    // The database cannot be reached: still activity, nothing shown, nothing thrown out of the tap.
    db.down = true;
    clock.advance_seconds(30);
    QTest::mouseClick(header().img_iso, Qt::LeftButton);
    EXPECT_EQ(g().Last_Activity, clock.now());
    EXPECT_TRUE(browsed.isEmpty());
}

}  // namespace
}  // namespace shelltest
