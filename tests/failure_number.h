#pragma once
// For tests: the failure an action raises, or none; failures print as their numbers.

#include <functional>
#include <optional>
#include <ostream>

#include "common/failure.h"

namespace tally {

inline std::optional<Failure> FailureNumber(const std::function<void()>& action) {
    try {
        action();
    } catch (const RuntimeError& failure) {
        return failure.Number();
    }
    return std::nullopt;
}

inline void PrintTo(Failure failure, std::ostream* out) {
    *out << NumberOf(failure);
}

}  // namespace tally
