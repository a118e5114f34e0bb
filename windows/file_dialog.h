#pragma once
// The file-open dialog: one object that lives with the poll window, with its flags, title, filter,
// default extension and the file name it keeps from one opening to the next. What the operator
// sees goes through a seam (FileDialogUi) that tests replace.

#include <optional>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace tally {

class Ui;

// Ask before creating a file that does not exist; hide the read-only check box.
inline constexpr int kDialogCreatePrompt = 0x2000;
inline constexpr int kDialogHideReadOnly = 0x0004;

struct OpenFileRequest {
    int flags = 0;
    std::string title;
    std::string filter;      // "Name|pattern|Name|pattern", the first entry in force
    std::string defaultExt;  // as given, e.g. "*.txt"
    std::string fileName;    // the name the dialog keeps
};

struct SaveFileRequest {
    std::string title;
    std::string filter;         // as OpenFileRequest's
    std::string defaultSuffix;  // added to a typed name without one, e.g. "csv"
    std::string fileName;       // offered at first: a folder and a name
};

// The dialogs as the operator meets them: the chosen path, or nothing for Cancel.
class FileDialogUi {
  public:
    virtual ~FileDialogUi() = default;
    virtual std::optional<std::string> ShowOpen(const OpenFileRequest& request) = 0;
    // Asks before a file that exists is replaced.
    virtual std::optional<std::string> ShowSave(const SaveFileRequest& request) = 0;
};

class FileOpenDialog {
  public:
    explicit FileOpenDialog(FileDialogUi& ui) : m_ui(ui) {}

    int Flags = 0;
    std::string DialogTitle;
    std::string Filter;
    std::string DefaultExt;
    // Starts empty; keeps the name chosen last; Cancel leaves it as it was.
    std::string FileName;

    // The open dialog, modal. True when a file was chosen (FileName), false for Cancel.
    bool ShowOpen();

  private:
    FileDialogUi& m_ui;
};

// "Text Files|*.txt|All Files|*.*" as (name, pattern) pairs; an odd last entry is dropped.
std::vector<std::pair<std::string, std::string>> SplitFilter(const std::string& filter);
// The suffix to add to a typed name without one: "*.txt" and ".txt" give "txt".
std::string DefaultSuffix(const std::string& defaultExt);

// The Qt file dialog. With the create prompt, a name that does not exist is confirmed through
// the message-box seam (Yes creates nothing yet, No returns to the dialog).
class QtFileDialogUi : public FileDialogUi {
  public:
    explicit QtFileDialogUi(Ui& ui, QWidget* parent = nullptr) : m_ui(ui), m_parent(parent) {}
    std::optional<std::string> ShowOpen(const OpenFileRequest& request) override;
    std::optional<std::string> ShowSave(const SaveFileRequest& request) override;

  private:
    Ui& m_ui;
    QWidget* m_parent;
};

}  // namespace tally
