#pragma once
// The one-method seam through which the core asks the poll window to redraw itself.

#include <functional>

namespace tally {

// Installed by the poll window; without one, RefreshDisplay does nothing.
void SetRefreshDisplay(std::function<void()> redraw);
void RefreshDisplay();

}  // namespace tally
