// The update descriptor arrives from the update site: any bytes at all. Its evaluation must end
// in one of the four outcomes, or in the one failure its numbers can raise (Overflow, for a
// number beyond the range of a double), which the splash window's guard reports.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/failure.h"
#include "startup/update_descriptor.h"
#include "tests/fuzz/fuzz_check.h"

using tally::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const tally::UpdateDecision decision = tally::EvaluateDescriptor(text);
        const bool news = decision.outcome == tally::UpdateOutcome::NewsMessage;
        Check(news == !decision.message.empty(), "a message is given exactly for the news outcome");
    } catch (const tally::RuntimeError& e) {
        Check(e.Number() == tally::Failure::Overflow, "the only failure is Overflow");
    }
    return 0;
}
