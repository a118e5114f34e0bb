#include "windows/poll_rows.h"

#include "common/failure.h"

namespace tally {

void CreateRows(PollRows& rows, int count) {
    for (int r = 1; r <= count; ++r) {
        rows.CreateRow(r);
        rows.ShowRow(r);
    }
}

void RebuildRows(PollRows& rows) {
    for (int r = 1; r <= kRowsRebuilt; ++r) {
        try {
            rows.DiscardRow(r);
        } catch (const RuntimeError& error) {
            // The poll window had fewer rows: nothing more to discard.
            if (error.Number() != Failure::ControlArrayMissing) {
                throw;
            }
            break;
        }
    }
    CreateRows(rows, kRowsRebuilt);
}

}  // namespace tally
