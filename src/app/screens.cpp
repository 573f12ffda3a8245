#include "app/screens.h"

#include "instrument/form_test.h"
#include "racks/form_rack.h"
#include "shell/forms.h"

void register_station_screens() {
    // The instrument station (Form_Test) and the rack screen (Form_Rack) register here:
    //   forms().set_test_factory([] { return std::make_unique<Form_Test>(); });
    //   forms().set_rack_factory([] { return std::make_unique<Form_Rack>(); });
    // A build without them runs the login and the header; the registry then gives stand-ins that
    // have no window and say on the header's status line that the instrument station is missing.
    forms().set_test_factory([] { return std::make_unique<Form_Test>(); });
    forms().set_rack_factory([] { return std::make_unique<Form_Rack>(); });
    (void)forms();
}
