/*
 * Builds the station's serial control. make_comm_port returns a test factory's product when one is
 * set, else a SelectingCommPort. That port stores every property itself and, at each open, asks
 * serial_device_for_port which line the port number means. It then creates a simulator or a real
 * port underneath, or reuses the one it has, copies all stored properties into it and opens it.
 * The resolver, the default-device switch and the factory are function-local statics shared by
 * every port, so changing them affects the next open or the next port created.
 */
#include "platform/comm_port.h"

#include <vector>

#include "platform/comm_port_buffered.h"
#include "platform/errors.h"
#include "platform/qt_comm_port.h"
#include "platform/sim_comm_port.h"

namespace platform {

namespace {

std::function<QString(int16_t)>& resolver_fn() {
    static std::function<QString(int16_t)> f;
    return f;
}
bool& default_devices_allowed() {
    static bool allowed = true;
    return allowed;
}
std::function<std::unique_ptr<CommPort>()>& factory_fn() {
    static std::function<std::unique_ptr<CommPort>()> f;
    return f;
}

bool is_sim(const QString& device) {
    return device.compare(QLatin1String("sim"), Qt::CaseInsensitive) == 0;
}

// The control the station holds: it keeps the properties and decides at every open, from the
// device the port number resolves to, whether the line is a device or the simulator.
class SelectingCommPort : public CommPort {
  public:
    // Detaches every inner port's handler before the members are destroyed, so no notification can
    // reach this object while it is being torn down.
    ~SelectingCommPort() override {
        if (impl_) impl_->set_on_comm({});
        for (auto& old : retired_) old->set_on_comm({});
    }

    void set_CommPort(int16_t port) override {
        if (PortOpen()) {
            throw RuntimeError(comm_err::PortOpen,
                               QStringLiteral("Operation not valid while the port is opened"));
        }
        if (port < 1) {
            throw RuntimeError(comm_err::InvalidPort,
                               QStringLiteral("Invalid port number %1").arg(port));
        }
        port_ = port;
    }
    int16_t get_CommPort() const override { return port_; }
    void set_Settings(const QString& settings) override {
        if (!parse_comm_settings(settings)) {
            throw RuntimeError(comm_err::InvalidPropertyValue,
                               QStringLiteral("Invalid line settings \"%1\"").arg(settings));
        }
        // Validated first, so an invalid string leaves the stored settings unchanged; the inner
        // port gets the new settings even while it is open.
        settings_ = settings;
        if (impl_) impl_->set_Settings(settings);
    }
    void set_InputModeText() override {
        if (impl_) impl_->set_InputModeText();
    }
    void set_InputLen(int16_t n) override {
        check_not_negative(n);
        input_len_ = n;
        if (impl_) impl_->set_InputLen(n);
    }
    void set_RThreshold(int16_t n) override {
        check_not_negative(n);
        r_threshold_ = n;
        if (impl_) impl_->set_RThreshold(n);
    }
    void set_SThreshold(int16_t n) override {
        check_not_negative(n);
        s_threshold_ = n;
        if (impl_) impl_->set_SThreshold(n);
    }

    void set_PortOpen(bool open) override {
        if (!open) {
            // Closing keeps the inner port, so the next open can reuse it when the device kind has
            // not changed.
            if (impl_) impl_->set_PortOpen(false);
            return;
        }
        if (PortOpen())
            throw RuntimeError(comm_err::PortAlreadyOpen, QStringLiteral("Port already open"));
        // Resolved again at every open, so a resolver change between opens can switch between the
        // simulator and a real device.
        const bool want_sim = is_sim(serial_device_for_port(port_));
        if (!impl_ || want_sim != impl_is_sim_) {
            // A control may be replaced from inside its own notification (a reconnect while
            // the handler pumps events), so the old one lives on until this object goes.
            if (impl_) {
                // A retired port's handler is cleared, so it no longer notifies this object.
                impl_->set_on_comm({});
                retired_.push_back(std::move(impl_));
            }
            if (want_sim) {
                impl_ = std::make_unique<SimCommPort>();
            } else {
                impl_ = std::make_unique<QtCommPort>();
            }
            impl_is_sim_ = want_sim;
            impl_->set_on_comm([this] { notify(); });
        }
        // Properties are copied before opening because set_CommPort raises on an open port; a
        // reused inner port gets the current values too.
        impl_->set_CommPort(port_);
        impl_->set_Settings(settings_);
        impl_->set_InputModeText();
        impl_->set_InputLen(input_len_);
        impl_->set_RThreshold(r_threshold_);
        impl_->set_SThreshold(s_threshold_);
        impl_->set_PortOpen(true);
    }
    bool PortOpen() const override { return impl_ && impl_->PortOpen(); }
    void Output(const QString& text) override {
        if (!PortOpen()) {
            throw RuntimeError(comm_err::PortNotOpen,
                               QStringLiteral("Operation valid only when the port is open"));
        }
        impl_->Output(text);
    }
    // Before the first open there is no inner port: no input and event kind 0 are returned instead
    // of raising.
    QString Input() override { return impl_ ? impl_->Input() : QString(); }
    int16_t CommEvent() const override { return impl_ ? impl_->CommEvent() : 0; }
    void set_Break(bool on) override {
        if (impl_) impl_->set_Break(on);
    }

  private:
    static void check_not_negative(int16_t n) {
        if (n < 0) {
            throw RuntimeError(comm_err::InvalidPropertyValue,
                               QStringLiteral("Invalid property value %1").arg(n));
        }
    }

    // These copies outlive any inner port and are the only source the next inner port is
    // configured from.
    int16_t port_ = 1;
    QString settings_ = QStringLiteral("9600,n,8,1");
    int16_t input_len_ = 0;
    int16_t r_threshold_ = 0;
    int16_t s_threshold_ = 0;
    std::unique_ptr<platform::CommPort> impl_;
    bool impl_is_sim_ = false;
    std::vector<std::unique_ptr<platform::CommPort>> retired_;
};

}  // namespace

std::unique_ptr<CommPort> make_comm_port() {
    if (factory_fn()) return factory_fn()();
    return std::make_unique<SelectingCommPort>();
}

void set_serial_device_resolver(std::function<QString(int16_t port)> resolver) {
    resolver_fn() = std::move(resolver);
}

QString serial_device_for_port(int16_t port) {
    if (resolver_fn()) {
        // Blanks are trimmed; "SIM" in any case is reported as "sim", and an empty answer falls
        // through to the default device.
        const QString device = resolver_fn()(port).trimmed();
        if (!device.isEmpty()) return is_sim(device) ? QStringLiteral("sim") : device;
    }
    if (!default_devices_allowed()) {
        throw RuntimeError(comm_err::InvalidPort,
                           QStringLiteral("No device is set for COM_PORT %1, and the default "
                                          "device is not used because the installation file "
                                          "could not be read without problems.")
                               .arg(port));
    }
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(port);
#else
    // Port 1 maps to /dev/ttyS0, port 2 to /dev/ttyS1.
    return QStringLiteral("/dev/ttyS%1").arg(port - 1);
#endif
}

void set_serial_default_devices(bool allowed) {
    default_devices_allowed() = allowed;
}

void set_comm_port_factory(std::function<std::unique_ptr<CommPort>()> factory) {
    factory_fn() = std::move(factory);
}

}  // namespace platform
