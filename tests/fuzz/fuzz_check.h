#pragma once
// What a fuzz target does when a promise of the code it feeds is broken: says which one and
// aborts, so libFuzzer keeps the input as a crash.

#include <cstdio>
#include <cstdlib>

namespace tally::fuzz {

inline void Check(bool kept, const char* promise) {
    if (kept)
        return;
    std::fprintf(stderr, "broken promise: %s\n", promise);
    std::abort();
}

}  // namespace tally::fuzz
