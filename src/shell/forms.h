#pragma once
// The station's working screens and the one registry that creates them on first use and then only
// hides and shows them. The login screen and the header live in the shell; the instrument station
// (`Form_Test`) and the rack screen (`Form_Rack`) are built elsewhere and reach the registry
// through factories that main() registers. The registry stores a screen before running its load,
// so a screen whose load reaches back into the screen being loaded gets that same screen.

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

class Form_Login;
class Form_Header;

// What the login sequence and hibernation do with a working screen. Positions are in twips, in
// screen coordinates. The defaults act on window(); a screen without a window does nothing.
class StationScreen {
  public:
    virtual ~StationScreen() = default;
    // The screen's top-level window; null for a screen that has none.
    virtual QWidget* window() = 0;
    // Runs once, right after the registry has stored the screen.
    virtual void Form_Load() {}
    // Runs when the screen is unloaded, before it is destroyed.
    virtual void Form_Unload() {}

    // Shows the screen modeless; owner is the window it belongs to (may be null).
    virtual void Show(QWidget* owner = nullptr);
    virtual void Hide();
    virtual double Top();
    virtual double Left();
    virtual void Move(double left, double top);
    bool Visible();
};

// The instrument station as the login sees it.
class TestScreen : public StationScreen {
  public:
    // Stops the screen's own timer and remembers whether it was running.
    virtual void Hibernate() = 0;
    // Restarts that timer when it was running at Hibernate().
    virtual void ReActivate() = 0;
    // Reloads the settings and (re)connects the instrument; Index 0 is the connect button.
    virtual void img_Connect_Click(int16_t Index) = 0;
};

// The rack screen as the login sees it.
class RackScreen : public StationScreen {};

class Forms {
  public:
    Forms();
    ~Forms();

    Form_Login& Login();
    Form_Header& Header();
    TestScreen& Test();
    RackScreen& Rack();

    bool login_loaded() const { return login_ != nullptr; }
    bool header_loaded() const { return header_ != nullptr; }
    bool test_loaded() const { return test_ != nullptr; }
    bool rack_loaded() const { return rack_ != nullptr; }

    // Unloads the instrument station: its Form_Unload runs, then it is destroyed. Nothing when it
    // was never loaded or is being unloaded already (its unload waits, and a tap inside that wait
    // may ask again). Asked while a wait is running, whose code may be the station's own, the
    // unload happens once control is back in the main event loop (platform::after_waits).
    void unload_Test();

    using TestFactory = std::function<std::unique_ptr<TestScreen>()>;
    using RackFactory = std::function<std::unique_ptr<RackScreen>()>;
    void set_test_factory(TestFactory f) { test_factory_ = std::move(f); }
    void set_rack_factory(RackFactory f) { rack_factory_ = std::move(f); }
    bool has_test_factory() const { return static_cast<bool>(test_factory_); }
    bool has_rack_factory() const { return static_cast<bool>(rack_factory_); }

    // Destroys every screen without running unload code (program end, tests). Factories stay.
    void release_all();

  private:
    std::unique_ptr<Form_Login> login_;
    std::unique_ptr<Form_Header> header_;
    std::unique_ptr<TestScreen> test_;
    std::unique_ptr<RackScreen> rack_;
    TestFactory test_factory_;
    RackFactory rack_factory_;
    bool test_unloading_ = false;
    bool test_unload_pending_ = false;
};

Forms& forms();

// Tests: every screen destroyed and the factories removed.
void reset_forms_for_tests();
