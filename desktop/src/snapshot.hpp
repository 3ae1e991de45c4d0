#pragma once
// The state the page sees: a summary of the App's state without items and without secrets.

#include "quorvane/app/app.hpp"
#include "quorvane/encoding/json.hpp"

namespace qv::desktop {

/// The published snapshot of the App's state (the shape the page's `AppSnapshot` declares).
[[nodiscard]] Json makeSnapshot(App& app);

}  // namespace qv::desktop
