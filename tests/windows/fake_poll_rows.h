#pragma once
// A stand-in for the poll window's display rows: it keeps which rows exist and records every
// row operation in order, and fails like the real control arrays do.

#include <set>
#include <string>
#include <vector>

#include "common/failure.h"
#include "windows/poll_rows.h"

namespace tally::testing {

class FakePollRows : public PollRows {
  public:
    // Rows 1..count exist, as the Start sequence leaves them for count choices.
    explicit FakePollRows(int count = 0) {
        for (int r = 1; r <= count; ++r) {
            existing.insert(r);
        }
    }

    void CreateRow(int r) override {
        log.push_back("create " + std::to_string(r));
        if (!existing.insert(r).second) {
            throw RuntimeError(Failure::ObjectAlreadyLoaded);
        }
        hidden.insert(r);
    }
    void ShowRow(int r) override {
        log.push_back("show " + std::to_string(r));
        if (!existing.count(r)) {
            throw RuntimeError::ControlArrayMissing();
        }
        hidden.erase(r);
    }
    void DiscardRow(int r) override {
        log.push_back("discard " + std::to_string(r));
        if (!existing.erase(r)) {
            throw RuntimeError::ControlArrayMissing();
        }
        hidden.erase(r);
    }

    std::set<int> existing;
    std::set<int> hidden;
    std::vector<std::string> log;
};

}  // namespace tally::testing
