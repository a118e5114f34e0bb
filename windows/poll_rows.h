#pragma once
// What the choices editor needs of the poll window's display rows. Row r (r >= 1) is four
// controls: the meter Meter(r), then ChoiceLabel(r), CountLabel(r), PercentLabel(r), always in that
// order.

namespace tally {

class PollRows {
  public:
    virtual ~PollRows() = default;
    // Copies of the template row 0 under index r, hidden, created in the row's order.
    virtual void CreateRow(int r) = 0;
    // Makes the four controls of row r visible, in the row's order.
    virtual void ShowRow(int r) = 0;
    // Destroys the four controls of row r in the row's order; a control that does not exist
    // raises RuntimeError 340 (after the ones before it were destroyed).
    virtual void DiscardRow(int r) = 0;
};

// The display rows that a change of the choices rebuilds: one page of the poll window.
inline constexpr int kRowsRebuilt = 9;

// After the question or the choices changed: rows 1..kRowsRebuilt discarded as far as they
// exist (the first missing one ends the discarding), then created anew and shown. The redraw
// that fills them is the caller's.
void RebuildRows(PollRows& rows);
// Rows 1..count created and shown, in order.
void CreateRows(PollRows& rows, int count);

}  // namespace tally
