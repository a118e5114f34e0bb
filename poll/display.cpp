#include "poll/display.h"

#include <memory>
#include <utility>

namespace tally {
namespace {

std::shared_ptr<const std::function<void()>>& Redraw() {
    static std::shared_ptr<const std::function<void()>> redraw;
    return redraw;
}

}  // namespace

void SetRefreshDisplay(std::function<void()> redraw) {
    if (redraw)
        Redraw() = std::make_shared<const std::function<void()>>(std::move(redraw));
    else
        Redraw().reset();
}

void RefreshDisplay() {
    // A local hold keeps the redraw alive even if it replaces itself while running (a window
    // that closes during its own redraw), and lets it run nested inside itself.
    std::shared_ptr<const std::function<void()>> redraw = Redraw();
    if (redraw)
        (*redraw)();
}

}  // namespace tally
