#include "common/ui.h"

#include <cstdio>
#include <cstdlib>

namespace tally {

void EndProcessNow(int exitCode) {
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

BoxAnswer Ui::MsgBox(const std::string& text, BoxIcon icon, const std::string& title,
                     BoxButtons buttons) {
    return ShowMessage({text, icon, title, buttons});
}

void Ui::ErrorBox(const std::string& text) {
    MsgBox(text, BoxIcon::Critical, kErrorTitle);
}

void Ui::EndNow(int exitCode) {
    EndProgram(exitCode);
    // A seam that returned anyway: never go on with the code after "end at once".
    EndProcessNow(exitCode);
}

BoxAnswer ConsoleUi::ShowMessage(const MessageBoxRequest& box) {
    std::fprintf(stderr, "%s: %s\n", box.title.c_str(), box.text.c_str());
    return box.buttons == BoxButtons::YesNo ? BoxAnswer::No : BoxAnswer::Ok;
}

void ConsoleUi::EndProgram(int exitCode) {
    EndProcessNow(exitCode);
}

}  // namespace tally
