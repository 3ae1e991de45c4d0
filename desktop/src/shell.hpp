#pragma once
// The window: one GTK window holding the web view that shows the embedded page, its menu, the custom
// scheme that serves the page, the navigation rules and the bridge's message handler.

#include "shell_options.hpp"

namespace qv::desktop {

/// Opens the window and runs until it is closed; the process's exit status. Writes a fatal message and
/// shows no window when the display or the web view cannot start.
[[nodiscard]] int runShell(const ShellOptions& options);

}  // namespace qv::desktop
