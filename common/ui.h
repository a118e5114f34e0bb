#pragma once
// The two seams through which the core reaches the operator: message boxes and "end the
// program at once". The Qt windows install the real ones; tests install recorders.

#include <string>

namespace tally {

enum class BoxIcon { None, Critical, Information };
enum class BoxButtons { Ok, YesNo };
enum class BoxAnswer { Ok, Yes, No };

// The product's name, shown as the title of boxes without a title of their own.
inline constexpr const char* kProgramTitle = "Tallyhand";
// Where the operator is asked to report problems.
inline constexpr const char* kSupportEmail = "support@quillmere.example";
inline constexpr const char* kErrorTitle = "Error";
inline constexpr const char* kConfirmTitle = "Confirm";

struct MessageBoxRequest {
    std::string text;
    BoxIcon icon = BoxIcon::None;
    std::string title = kProgramTitle;
    BoxButtons buttons = BoxButtons::Ok;
};

class Ui {
  public:
    virtual ~Ui() = default;
    // Shows a modal box and returns the operator's answer.
    virtual BoxAnswer ShowMessage(const MessageBoxRequest& box) = 0;
    // Ends the program at once: no window's close handling runs. Must not return normally
    // (a test recorder throws ProgramEnded instead).
    virtual void EndProgram(int exitCode) = 0;
};

// Thrown by test recorders from EndProgram so the code after "end at once" never runs.
struct ProgramEnded {
    int exitCode = 0;
};

// The installed seam. Without one, boxes are written to standard error and answered Ok/No, and
// EndProgram exits the process.
Ui& CurrentUi();
void SetUi(Ui* ui);

// Shorthands.
BoxAnswer MsgBox(const std::string& text, BoxIcon icon = BoxIcon::None,
                 const std::string& title = kProgramTitle, BoxButtons buttons = BoxButtons::Ok);
void ErrorBox(const std::string& text);  // critical icon, title "Error", OK
[[noreturn]] void EndProgramNow(int exitCode = 0);

}  // namespace tally
