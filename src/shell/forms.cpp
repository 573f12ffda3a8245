#include "shell/forms.h"

#include <algorithm>

#include "platform/seams.h"
#include "shell/form_header.h"
#include "shell/form_login.h"
#include "shell/screen_routines.h"
#include "shell/twips.h"

namespace {

// Stand-ins while a build has no instrument station or rack screen: they have no window, claim
// nothing and tell the technician through the header's status line what is missing.
class MissingTestScreen : public TestScreen {
  public:
    QWidget* window() override { return nullptr; }
    void Form_Load() override {
        // The real station widens the header to its own right edge; without it the panel spans
        // the screen.
        Form_Header& header = forms().Header();
        const double width =
            shell::screen_width_twips() - 2 * shell::twips_left(header.shp_mainPanel);
        header.Resize_Panel(static_cast<int16_t>(std::clamp(width, 0.0, 32767.0)));
    }
    void Hibernate() override {}
    void ReActivate() override {}
    void img_Connect_Click(int16_t) override { Set_Status("instrument station not installed"); }
};

class MissingRackScreen : public RackScreen {
  public:
    QWidget* window() override { return nullptr; }
};

}  // namespace

void StationScreen::Show(QWidget*) {
    if (QWidget* w = window()) {
        w->show();
        w->raise();
    }
}

void StationScreen::Hide() {
    if (QWidget* w = window()) w->hide();
}

double StationScreen::Top() {
    QWidget* w = window();
    return w ? shell::twips_top(w) : 0;
}

double StationScreen::Left() {
    QWidget* w = window();
    return w ? shell::twips_left(w) : 0;
}

void StationScreen::Move(double left, double top) {
    if (QWidget* w = window()) shell::move_twips(w, left, top);
}

bool StationScreen::Visible() {
    QWidget* w = window();
    return w && w->isVisible();
}

Forms::Forms() = default;
Forms::~Forms() = default;

Form_Login& Forms::Login() {
    if (!login_) {
        login_ = std::make_unique<Form_Login>();
        login_->Form_Load();
    }
    return *login_;
}

Form_Header& Forms::Header() {
    if (!header_) {
        header_ = std::make_unique<Form_Header>();
        header_->Form_Load();
    }
    return *header_;
}

TestScreen& Forms::Test() {
    if (!test_) {
        test_ = test_factory_ ? test_factory_() : nullptr;
        if (!test_) test_ = std::make_unique<MissingTestScreen>();
        test_->Form_Load();
    }
    return *test_;
}

RackScreen& Forms::Rack() {
    if (!rack_) {
        rack_ = rack_factory_ ? rack_factory_() : nullptr;
        if (!rack_) rack_ = std::make_unique<MissingRackScreen>();
        rack_->Form_Load();
    }
    return *rack_;
}

void Forms::unload_Test() {
    if (!test_ || test_unloading_) return;
    if (platform::wait_running()) {
        if (!test_unload_pending_) {
            test_unload_pending_ = true;
            platform::after_waits([this] {
                test_unload_pending_ = false;
                unload_Test();
            });
        }
        return;
    }
    test_unloading_ = true;
    test_->Form_Unload();
    test_.reset();
    test_unloading_ = false;
}

void Forms::release_all() {
    // Screens refer to each other only through the registry, so the order does not matter; the
    // working screens go first as they may own windows of their own.
    test_.reset();
    rack_.reset();
    header_.reset();
    login_.reset();
}

Forms& forms() {
    static Forms registry;
    return registry;
}

void reset_forms_for_tests() {
    platform::discard_actions_after_waits();
    forms().release_all();
    forms().set_test_factory({});
    forms().set_rack_factory({});
}
