#include "common/ui.h"

#include <cstdio>
#include <cstdlib>

namespace tally {
namespace {

// Used before any window exists (and by command-line tools): reports on standard error.
class ConsoleUi : public Ui {
public:
    BoxAnswer ShowMessage(const MessageBoxRequest& box) override {
        std::fprintf(stderr, "%s: %s\n", box.title.c_str(), box.text.c_str());
        return box.buttons == BoxButtons::YesNo ? BoxAnswer::No : BoxAnswer::Ok;
    }
    [[noreturn]] void EndProgram(int exitCode) override {
        std::fflush(nullptr);
        std::_Exit(exitCode);
    }
};

ConsoleUi g_console;
Ui* g_ui = &g_console;

}  // namespace

Ui& CurrentUi() { return *g_ui; }
void SetUi(Ui* ui) { g_ui = ui ? ui : &g_console; }

BoxAnswer MsgBox(const std::string& text, BoxIcon icon, const std::string& title,
                 BoxButtons buttons) {
    return CurrentUi().ShowMessage({text, icon, title, buttons});
}

void ErrorBox(const std::string& text) { MsgBox(text, BoxIcon::Critical, kErrorTitle); }

void EndProgramNow(int exitCode) {
    CurrentUi().EndProgram(exitCode);
    // A seam that returned anyway: never go on with the code after "end at once".
    g_console.EndProgram(exitCode);
}

}  // namespace tally
