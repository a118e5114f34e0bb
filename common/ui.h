#pragma once
// The seam through which the core reaches the operator: message boxes and "end the program at
// once". Whoever runs the core hands it one: the Qt windows a Qt one, the command-line tools
// ConsoleUi, tests a recorder.

#include <string>

namespace tally {

enum class BoxIcon { None, Critical, Information, Question };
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
    // Shows a box and returns the operator's answer.
    virtual BoxAnswer ShowMessage(const MessageBoxRequest& box) = 0;
    // Ends the program at once: no window's close handling runs. Must not return normally (a
    // test recorder may throw ProgramEnded instead, outside Qt's dispatch only).
    virtual void EndProgram(int exitCode) = 0;
    // Shows a box without waiting for the operator: the caller goes on at once. Where the seam
    // cannot do that (a recorder, a console), it is ShowMessage.
    virtual void Notify(const MessageBoxRequest& box) { ShowMessage(box); }

    // Shorthands.
    BoxAnswer MsgBox(const std::string& text, BoxIcon icon = BoxIcon::None,
                     const std::string& title = kProgramTitle, BoxButtons buttons = BoxButtons::Ok);
    void ErrorBox(const std::string& text);  // critical icon, title "Error", OK
    // EndProgram; should it return anyway, the process ends here all the same.
    [[noreturn]] void EndNow(int exitCode);
};

// Flushes the standard streams and ends the process at once: no destructor, no pending event.
// What every real seam's EndProgram does.
[[noreturn]] void EndProcessNow(int exitCode);

// Thrown by test recorders from EndProgram so the code after "end at once" never runs.
struct ProgramEnded {
    int exitCode = 0;
};

// Reports on standard error and answers Ok (No to a Yes/No question); ends the process at once.
// For programs without windows and for the time before any window exists.
class ConsoleUi : public Ui {
  public:
    BoxAnswer ShowMessage(const MessageBoxRequest& box) override;
    [[noreturn]] void EndProgram(int exitCode) override;
};

}  // namespace tally
