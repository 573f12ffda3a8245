// The header's layout as drawn: at every panel width the status line, the logo, the station and
// name lines and the work-instruction picture keep apart.

#include "shell_fixture.h"

namespace shelltest {
namespace {

// The longest status lines the working screens write.
const char* const kStatusLines[] = {"RETRIEVING SAMPLE TESTING DETAILS",
                                    "RETRIEVING RACK INFORMATION", "SAVE EDITED RESULTS?",
                                    "instrument station not installed"};

// Pixel rectangle of a label's text as drawn (left-aligned labels).
QRect drawn_text_rect(const QLabel* l) {
    const int w = std::min(l->fontMetrics().horizontalAdvance(l->text()), l->width());
    return QRect(l->x(), l->y(), w, l->height());
}

class HeaderLayoutTest : public ShellTest {
  protected:
    Form_Header& loaded_header() {
        the_Employee().Station = "JXR";
        the_Employee().Full_name = QString("Margaretha Vandenberghe-Oosterhuis");
        g().Curr_TestGroup = "PQ";
        Form_Header& h = forms().Header();
        h.showStation();
        h.showUser();
        return h;
    }
};

TEST_F(HeaderLayoutTest, LogoPlaceInTheFreeStretch) {
    struct Case {
        const char* what;
        double free_left, free_right;
        bool shown;
        double width;  // expected logo width when shown
    };
    // Logo designed 3000 x 840 twips; 150 twips kept free on each side.
    const Case cases[] = {
        {"ample room: designed size", 1000, 9000, true, 3000},
        {"exactly the designed size and margins", 1000, 4300, true, 3000},
        {"a little short: shrunk to fit", 1000, 4000, true, 2700},
        {"three quarters still fits", 1000, 3550, true, 2250},
        {"below three quarters: left out", 1000, 3540, false, 0},
        {"no room at all", 5000, 4000, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HeaderLogoPlace p = header_logo_place(c.free_left, c.free_right, 60, 1320, 3000, 840);
        ASSERT_EQ(p.shown, c.shown);
        if (!c.shown) continue;
        EXPECT_DOUBLE_EQ(p.rect.width, c.width);
        EXPECT_NEAR(p.rect.height / p.rect.width, 840.0 / 3000.0, 0.001);  // proportions kept
        EXPECT_GE(p.rect.left, c.free_left + 150);
        EXPECT_LE(p.rect.left + p.rect.width, c.free_right - 150 + 1);
        // Centred in the stretch and on the panel.
        EXPECT_NEAR(p.rect.left + p.rect.width / 2, (c.free_left + c.free_right) / 2, 1);
        EXPECT_NEAR(p.rect.top + p.rect.height / 2, 60 + 1320 / 2.0, 1);
    }
}

TEST_F(HeaderLayoutTest, StatusLineAndLogoNeverOverlapAtAnyPanelWidth) {
    Form_Header& h = loaded_header();
    int shown = 0, left_out = 0;
    for (const char* status : kStatusLines) {
        Set_Status(status);
        for (int width = 1500; width <= 32000; width += 250) {
            SCOPED_TRACE(QString("%1 at %2 twips").arg(status).arg(width).toStdString());
            h.Resize_Panel(static_cast<int16_t>(width));
            if (!h.img_Logo->isVisibleTo(&h)) {
                ++left_out;
                continue;
            }
            ++shown;
            const QRect logo = h.img_Logo->geometry();
            EXPECT_FALSE(logo.intersects(h.lbl_Status->geometry()));
            EXPECT_FALSE(logo.intersects(drawn_text_rect(h.lbl_Station)));
            EXPECT_FALSE(logo.intersects(drawn_text_rect(h.lbl_UserDesc)));
            EXPECT_FALSE(logo.intersects(h.img_iso->geometry()));
            EXPECT_TRUE(h.shp_mainPanel->geometry().contains(logo));
        }
    }
    // Both outcomes occur over this range: the logo yields on narrow panels only.
    EXPECT_GT(shown, 0);
    EXPECT_GT(left_out, 0);
}

TEST_F(HeaderLayoutTest, LogoStaysAtTheStationsOwnWidthAndTheStatusLineIsWhole) {
    Form_Header& h = loaded_header();
    // On a 1280-pixel screen the instrument station ends the panel about 1012 pixels wide; on a
    // 1024-pixel screen (or at 96 DPI with a narrower station) it is about the same.
    for (int width_px : {1012, 1000, 1272}) {
        SCOPED_TRACE(width_px);
        h.Resize_Panel(static_cast<int16_t>(shell::px_to_twips(width_px)));
        for (const char* status : kStatusLines) {
            SCOPED_TRACE(status);
            Set_Status(status);
            EXPECT_TRUE(h.img_Logo->isVisibleTo(&h));
            EXPECT_EQ(h.img_Logo->size(), QSize(200, 56));
            EXPECT_FALSE(h.img_Logo->geometry().intersects(h.lbl_Status->geometry()));
            // The status line is drawn whole inside its box.
            EXPECT_LE(h.lbl_Status->fontMetrics().horizontalAdvance(h.lbl_Status->text()),
                      h.lbl_Status->width());
        }
    }
}

TEST_F(HeaderLayoutTest, ANewStationLineMovesTheLogoAside) {
    Form_Header& h = loaded_header();
    h.Resize_Panel(static_cast<int16_t>(shell::px_to_twips(1012)));
    ASSERT_TRUE(h.img_Logo->isVisibleTo(&h));
    // A much longer station line takes the free stretch: the logo moves right or yields.
    the_Employee().Station = "SCREENING AND VISUAL";
    g().Curr_TestGroup = "PRTCOUNT";
    h.showStation();
    if (h.img_Logo->isVisibleTo(&h)) {
        EXPECT_FALSE(h.img_Logo->geometry().intersects(drawn_text_rect(h.lbl_Station)));
        EXPECT_FALSE(h.img_Logo->geometry().intersects(h.lbl_Status->geometry()));
    }
    the_Employee().Station = "JXR";
    g().Curr_TestGroup = "PQ";
    h.showStation();
    EXPECT_TRUE(h.img_Logo->isVisibleTo(&h));
}

}  // namespace
}  // namespace shelltest
