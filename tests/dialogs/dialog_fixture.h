#pragma once
// Shared set-up of the dialog tests: a voting file in a fresh folder, the module-level poll
// record pointed at it, the message-box recorder and a counter on the redraw seam.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QTemporaryDir>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/ui_recorder.h"
#include "poll/display.h"
#include "poll/poll_state.h"

namespace tally::testing {

// The voting file as lines, each ended by CR LF.
inline std::string CrLfLines(std::initializer_list<std::string> lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

// The file's bytes; nothing when there is no ordinary file at path.
inline std::optional<std::string> ReadBytes(const std::string& path) {
    if (!std::filesystem::is_regular_file(path)) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The key lines of one section as they stand in the file (header excluded, CR LF removed).
inline std::vector<std::string> SectionLines(const std::string& bytes, const std::string& name) {
    std::vector<std::string> lines;
    bool inside = false;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            end = bytes.size();
        }
        const std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.front() == '[') {
            inside = line == "[" + name + "]";
        } else if (inside) {
            lines.push_back(line);
        }
        start = end + 2;
    }
    return lines;
}

// Files may grow to at most `bytes` while it lives; writes past that fail with EFBIG (the
// signal that would otherwise end the process is ignored meanwhile). Works for root too.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = SIG_DFL;
};

// Named table rows print as their names in test output.
template <typename Case>
void PrintCaseName(const Case& c, std::ostream* os) {
    *os << c.name;
}

class DialogFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        file = m_dir.filePath(QStringLiteral("results.txt")).toStdString();
        Poll() = PollState{};
        Poll().ResultsFile = file;
        SetRefreshDisplay([this] { ++redraws; });
    }
    void TearDown() override {
        SetRefreshDisplay(nullptr);
        Poll() = PollState{};
    }

    // A path inside the test's folder.
    std::string PathOf(const char* name) const { return m_dir.filePath(name).toStdString(); }

    UiRecorder ui;
    std::string file;
    int redraws = 0;

  private:
    QTemporaryDir m_dir;
};

// A failed write is told in one box: the failure's description, OK, no icon, the program's title.
inline void ExpectOneDescriptionBox(const UiRecorder& ui, const std::string& description) {
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, description);
    EXPECT_EQ(ui.boxes[0].icon, BoxIcon::None);
    EXPECT_EQ(ui.boxes[0].title, kProgramTitle);
    EXPECT_EQ(ui.boxes[0].buttons, BoxButtons::Ok);
}

}  // namespace tally::testing
