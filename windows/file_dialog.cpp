/*
 * Implements the file-open object and the Qt dialogs behind the FileDialogUi seam.
 * FileOpenDialog::ShowOpen packs its public fields into an OpenFileRequest, passes it to the seam
 * and keeps the chosen path in FileName. QtFileDialogUi turns the "Name|pattern" filter string
 * into Qt name filters through SplitFilter and QtFilters, selects the first one, sets the default
 * suffix and starting name, then runs a modal QFileDialog. With the create prompt, its ShowOpen
 * can loop: declining to create a missing file reopens the dialog.
 */
#include "windows/file_dialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

#include "common/ui.h"

namespace tally {
namespace {

// The pattern that matches every file: "*.*" on the system the filters were written for, but
// on this one a name without a dot would be left out.
constexpr const char* kAllFilesPattern = "*.*";
constexpr const char* kAnyNamePattern = "*";
constexpr const char* kCreatePromptText = "\rThis file does not exist.\rDo you want to create it?";

// "Text Files|*.txt;*.log|All Files|*.*" gives "Text Files (*.txt *.log)" and "All Files (*)",
// since Qt separates patterns with spaces; only a pattern that is exactly "*.*" is widened.
QStringList QtFilters(const std::string& filter) {
    QStringList filters;
    for (const auto& [name, pattern] : SplitFilter(filter)) {
        QString qtPattern = QString::fromStdString(pattern);
        qtPattern.replace(QChar(';'), QChar(' '));
        if (pattern == kAllFilesPattern) {
            qtPattern = QString::fromLatin1(kAnyNamePattern);
        }
        filters << QStringLiteral("%1 (%2)").arg(QString::fromStdString(name), qtPattern);
    }
    return filters;
}

}  // namespace

bool FileOpenDialog::ShowOpen() {
    std::optional<std::string> chosen =
        m_ui.ShowOpen(OpenFileRequest{Flags, DialogTitle, Filter, DefaultExt, FileName});
    // On Cancel FileName keeps its earlier value.
    if (chosen) {
        FileName = *chosen;
    }
    return chosen.has_value();
}

std::vector<std::pair<std::string, std::string>> SplitFilter(const std::string& filter) {
    std::vector<std::string> parts;
    size_t start = 0;
    // Using <= lets a trailing bar add a final empty part: "A|*.a|" gives "A", "*.a" and "", and
    // the odd empty part is then dropped. An empty filter gives one empty part and no entries.
    while (start <= filter.size()) {
        size_t bar = filter.find('|', start);
        if (bar == std::string::npos) {
            parts.push_back(filter.substr(start));
            break;
        }
        parts.push_back(filter.substr(start, bar - start));
        start = bar + 1;
    }
    std::vector<std::pair<std::string, std::string>> entries;
    // Parts pair up as (0,1), (2,3) and so on; a last part without a partner is dropped.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        entries.emplace_back(parts[i], parts[i + 1]);
    }
    return entries;
}

std::string DefaultSuffix(const std::string& defaultExt) {
    // Leading stars and dots are stripped: "*.txt" gives "txt", while "*" or "" give an empty
    // suffix, so none is added.
    size_t start = defaultExt.find_first_not_of("*.");
    return start == std::string::npos ? std::string() : defaultExt.substr(start);
}

std::optional<std::string> QtFileDialogUi::ShowOpen(const OpenFileRequest& request) {
    // Without a parent the dialog is centred on whatever window is active.
    QFileDialog dialog(m_parent ? m_parent : QApplication::activeWindow(),
                       QString::fromStdString(request.title));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // With the create prompt a name that does not exist yet may be typed.
    dialog.setFileMode((request.flags & kDialogCreatePrompt) ? QFileDialog::AnyFile
                                                             : QFileDialog::ExistingFile);
    const QStringList filters = QtFilters(request.filter);
    dialog.setNameFilters(filters);
    if (!filters.isEmpty()) {
        dialog.selectNameFilter(filters.front());
    }
    dialog.setDefaultSuffix(QString::fromStdString(DefaultSuffix(request.defaultExt)));
    if (!request.fileName.empty()) {
        dialog.selectFile(QString::fromStdString(request.fileName));
    }

    // Each No to the create prompt runs the dialog again, until a file is accepted or the operator
    // cancels.
    while (dialog.exec() == QDialog::Accepted) {
        const QStringList files = dialog.selectedFiles();
        // An accepted dialog with no file selected counts as Cancel.
        if (files.isEmpty()) {
            return std::nullopt;
        }
        const QString path = files.front();
        if ((request.flags & kDialogCreatePrompt) && !QFileInfo::exists(path)) {
            const BoxAnswer answer =
                m_ui.MsgBox(path.toStdString() + kCreatePromptText, BoxIcon::Information,
                            request.title, BoxButtons::YesNo);
            if (answer != BoxAnswer::Yes) {
                continue;
            }
        }
        // After Yes the path is returned as it is; no file is created here.
        return path.toStdString();
    }
    return std::nullopt;
}

std::optional<std::string> QtFileDialogUi::ShowSave(const SaveFileRequest& request) {
    QFileDialog dialog(m_parent ? m_parent : QApplication::activeWindow(),
                       QString::fromStdString(request.title));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QStringList filters = QtFilters(request.filter);
    dialog.setNameFilters(filters);
    if (!filters.isEmpty()) {
        dialog.selectNameFilter(filters.front());
    }
    // The suffix is passed as given, without the stripping ShowOpen applies through DefaultSuffix.
    dialog.setDefaultSuffix(QString::fromStdString(request.defaultSuffix));
    if (!request.fileName.empty()) {
        dialog.selectFile(QString::fromStdString(request.fileName));
    }
    // Cancel, or acceptance with no file selected, gives nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().front().toStdString();
}

}  // namespace tally
