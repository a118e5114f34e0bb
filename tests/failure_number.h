#pragma once
// For tests: the number of the RuntimeError an action raises, or 0 when it raises none.

#include <functional>

#include "common/failure.h"

namespace tally {

inline int FailureNumber(const std::function<void()>& action) {
    try {
        action();
    } catch (const RuntimeError& failure) {
        return failure.Number();
    }
    return 0;
}

}  // namespace tally
