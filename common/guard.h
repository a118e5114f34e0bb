#pragma once
// The one door from an event loop into the core. Qt may not be unwound by an exception (a slot
// that throws is undefined behaviour), so every timer, button, menu, scroll bar and dialog
// handler runs its work through Guarded: a failure that the work did not handle itself becomes
// the "Please email ..." box, and the event loop goes on.

#include <exception>
#include <string>
#include <utility>

#include "common/failure.h"
#include "common/ui.h"

namespace tally {

inline constexpr const char* kPleaseEmailText =
    "Please email the following error message and what you were doing when it occurred to ";
inline constexpr const char* kPleaseEmailSeparator = ":  ";
// The description of a failure that carries none of its own.
inline constexpr const char* kUnknownFailure = "Unknown failure";

// "Please email ... to <support>:  <description>".
inline std::string PleaseEmailText(const std::string& description) {
    return std::string(kPleaseEmailText) + kSupportEmail + kPleaseEmailSeparator + description;
}

// Shows the "Please email ..." box; a box that fails itself leaves nothing to tell anyone with.
inline void ReportUnhandled(Ui& ui, const std::string& description) noexcept {
    try {
        ui.MsgBox(PleaseEmailText(description));
    } catch (...) {
    }
}

// Runs work; whatever it throws is shown to the operator instead of leaving through the caller.
template <typename Work>
void Guarded(Ui& ui, Work&& work) noexcept {
    try {
        std::forward<Work>(work)();
        return;
    } catch (const ProgramEnded& ended) {
        // A test recorder's "end at once" reached the door: end the process here, as the real
        // seam would have, rather than unwind through the event loop.
        EndProcessNow(ended.exitCode);
    } catch (const std::exception& failure) {
        ReportUnhandled(ui, DescriptionOf(failure));
    } catch (...) {
        ReportUnhandled(ui, kUnknownFailure);
    }
}

// The same as a callable, for connect(): Qt calls it, Guarded runs the work.
template <typename Work>
auto GuardedSlot(Ui& ui, Work work) {
    return [&ui, work = std::move(work)]() mutable { Guarded(ui, work); };
}

}  // namespace tally
