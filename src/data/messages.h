#pragma once
// Messages to the technician. The data layer shows its alerts through a presenter that the shell
// installs (the alert dialog); tests install a recorder.

#include <QString>
#include <functional>

#include "platform/variant.h"

// Shows a modal one-button message; a null, empty or all-blank message shows nothing.
void Show_Alert(const platform::Variant& message);

// Receives every message Show_Alert decides to show.
void set_alert_presenter(std::function<void(const QString& message)> presenter);
