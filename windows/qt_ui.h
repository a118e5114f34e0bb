#pragma once
// The message-box and end-the-program seam as Qt shows it to the operator.

#include "common/ui.h"

class QWidget;

namespace tally {

class QtUi : public Ui {
  public:
    QtUi() = default;
    QtUi(const QtUi&) = delete;
    QtUi& operator=(const QtUi&) = delete;

    // A modal QMessageBox with the request's text, icon, title and buttons; a lone CR (as the
    // login and disconnect boxes use) starts a new line.
    BoxAnswer ShowMessage(const MessageBoxRequest& box) override;
    // The same box, shown without a nested event loop; it closes itself with OK.
    void Notify(const MessageBoxRequest& box) override;
    // Flushes the standard streams and ends the process at once: no window's close handling,
    // no destructors, no pending event.
    [[noreturn]] void EndProgram(int exitCode) override;
};

}  // namespace tally
