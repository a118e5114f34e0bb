// The results board's page in a real browser: headless chromium, driven through chromedriver,
// reading the real tallyboard that follows a voting file the test writes and changes as the bot
// does. What is checked is what a person sees: the rendered text, line by line, and where things
// are drawn (a bar's length, boxes that must not overlap, text cut with an ellipsis).

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "tests/boardpage/board_process.h"
#include "tests/boardpage/voting_file.h"
#include "tests/boardpage/web_driver.h"
#include "tests/case_name.h"
#include "tests/support/qt_gtest_print.h"
#include "tests/support/temp_folder.h"

namespace tally::boardpage {
namespace {

constexpr int kSeeWaitMs = 15000;  // the board's 1 s to the page, with room for a loaded machine
constexpr int kReconnectWaitMs = 20000;
constexpr int kDefaultWidth = 1280;
constexpr int kDefaultHeight = 800;
constexpr double kBarTolerance = 0.02;

// The texts the page shows (the page keeps them in one place too).
const QString kUnreadable = QStringLiteral("The poll cannot be read right now.");
const QString kNoPoll = QStringLiteral("No poll has been set up yet.");
const QString kReconnecting =
    QStringLiteral("The results board cannot be reached. Trying again\u2026");
const QString kHidden = QStringLiteral("Results are hidden until the poll closes.");
const QString kOpen = QStringLiteral("Voting is open");
const QString kWinner = QStringLiteral("Winner");

const std::string kQuestion = "Which colour should the new plaza be?";
const std::vector<std::string> kColours = {"1: Red", "2: Blue", "3: Green"};

// The page's text as it is drawn, one trimmed line per entry, blank lines left out.
const QString kLinesScript = QStringLiteral(R"(
    return document.body.innerText.split("\n").map((line) => line.trim())
        .filter((line) => line !== "");
)");

const QString kHasLineScript = QStringLiteral(R"(
    return document.body.innerText.split("\n").map((line) => line.trim())
        .includes(arguments[0]);
)");

// Each choice's row: its drawn text, its numbers, the word beside it, and how much of its bar is
// filled (-1: no bar).
const QString kRowsScript = QStringLiteral(R"(
    return Array.from(document.querySelectorAll("#choices > li"), (row) => {
        const part = (name) => row.querySelector("." + name);
        const text = (name) => part(name) ? part(name).innerText : "";
        const bar = part("bar");
        const filled = bar ? part("fill").getBoundingClientRect().width /
            bar.getBoundingClientRect().width : -1;
        return {text: text("text"), count: text("count"), percent: text("percent"),
                winner: text("winner"), bar: filled};
    });
)");

const QString kRowScript = QStringLiteral(R"(
    const rows = document.querySelectorAll("#choices > li");
    const row = rows[arguments[0]];
    if (!row) return null;
    const bar = row.querySelector(".bar");
    return {text: row.querySelector(".text").innerText,
            count: row.querySelector(".count") ? row.querySelector(".count").innerText : "",
            percent: row.querySelector(".percent") ? row.querySelector(".percent").innerText : "",
            bar: bar ? row.querySelector(".fill").getBoundingClientRect().width /
                bar.getBoundingClientRect().width : -1};
)");

// True when row arguments[0] shows count arguments[1], percent arguments[2] and a bar filled
// to arguments[3] (within arguments[4]).
const QString kRowShowsScript = QStringLiteral(R"(
    const row = document.querySelectorAll("#choices > li")[arguments[0]];
    if (!row || !row.querySelector(".bar")) return false;
    const filled = row.querySelector(".fill").getBoundingClientRect().width /
        row.querySelector(".bar").getBoundingClientRect().width;
    return row.querySelector(".count").innerText === arguments[1] &&
        row.querySelector(".percent").innerText === arguments[2] &&
        Math.abs(filled - arguments[3]) <= arguments[4];
)");

// Results drawn greyed: faded, as a person sees them, not only marked.
const QString kGreyedScript = QStringLiteral(R"(
    const list = document.getElementById("choices");
    return Number(getComputedStyle(list).opacity) < 0.9 ||
        getComputedStyle(list).filter.includes("grayscale");
)");

struct Row {
    QString text;
    QString count;
    QString percent;
    QString winner;
    double bar = -1;
};

class BoardPageTest : public testing::Test {
  protected:
    // One browser for the suite's process (CTest runs each case in a process of its own).
    static void SetUpTestSuite() {
        s_profile = std::make_unique<ScratchFolder>();
        s_browser = std::make_unique<WebDriver>(QStringLiteral(CHROMEDRIVER_PROGRAM),
                                                QStringLiteral(CHROMIUM_PROGRAM),
                                                QString::fromStdString(s_profile->Dir()));
    }
    static void TearDownTestSuite() {
        s_browser.reset();
        s_profile.reset();
    }

    void SetUp() override {
        ASSERT_TRUE(s_browser->Ready()) << s_browser->Error();
        ASSERT_TRUE(s_browser->SetViewport(kDefaultWidth, kDefaultHeight)) << s_browser->Error();
    }

    WebDriver& Browser() { return *s_browser; }

    // Writes the voting file, starts the board on it and opens its page (query: "?theme=dark").
    void Open(const VotingFile& file, const QString& query = {}) {
        ASSERT_NO_FATAL_FAILURE(ReplaceByRename(m_path, file.Text()));
        ASSERT_TRUE(m_board.Start()) << m_board.Output();
        ASSERT_TRUE(Browser().Navigate(m_board.Url(QStringLiteral("/") + query)))
            << Browser().Error();
    }

    QStringList Lines() {
        QStringList lines;
        for (const auto& line : Browser().Run(kLinesScript).toArray())
            lines.append(line.toString());
        return lines;
    }

    // Waits until the page draws this line; the page's lines in the failure message otherwise.
    testing::AssertionResult Shows(const QString& line, int waitMs = kSeeWaitMs) {
        if (Browser().WaitUntil(kHasLineScript, waitMs, {line}))
            return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << "the page never showed \"" << line.toStdString()
               << "\"; it shows: " << Lines().join(QStringLiteral(" | ")).toStdString();
    }

    std::vector<Row> Rows() {
        std::vector<Row> rows;
        for (const auto& value : Browser().Run(kRowsScript).toArray()) {
            const QJsonObject row = value.toObject();
            rows.push_back(
                {row[QStringLiteral("text")].toString(), row[QStringLiteral("count")].toString(),
                 row[QStringLiteral("percent")].toString(),
                 row[QStringLiteral("winner")].toString(), row[QStringLiteral("bar")].toDouble()});
        }
        return rows;
    }

    // Waits until row index (0-based) shows the count and percent, its bar filled to share.
    testing::AssertionResult RowShows(int index, const QString& count, const QString& percent,
                                      double share) {
        if (Browser().WaitUntil(kRowShowsScript, kSeeWaitMs,
                                {index, count, percent, share, kBarTolerance}))
            return testing::AssertionSuccess();
        const QJsonObject row = Browser().Run(kRowScript, {index}).toObject();
        return testing::AssertionFailure()
               << "row " << index << " never showed " << count.toStdString() << ", "
               << percent.toStdString() << " and a bar at " << share << "; it shows "
               << FieldsText(row);
    }

    static std::string FieldsText(const QJsonObject& object) {
        QStringList parts;
        for (auto it = object.begin(); it != object.end(); ++it)
            parts.append(it.key() + QLatin1Char('=') + it.value().toVariant().toString());
        return parts.join(QStringLiteral(", ")).toStdString();
    }

    static std::unique_ptr<ScratchFolder> s_profile;
    static std::unique_ptr<WebDriver> s_browser;
    ScratchFolder m_scratch;
    std::string m_path = m_scratch.Path("poll.txt");
    BoardProcess m_board{QStringLiteral(TALLYBOARD_PROGRAM), QString::fromStdString(m_path)};
};

std::unique_ptr<ScratchFolder> BoardPageTest::s_profile;
std::unique_ptr<WebDriver> BoardPageTest::s_browser;

// The poll as votes arrive: text, counts, percentages, bars and the total, then the same page
// (no reload) following appended vote lines.
TEST_F(BoardPageTest, ShowsThePollAndFollowsVotesWithoutReload) {
    Open({kQuestion, kColours, {}, {{812, 1}, {337, 2}}});
    ASSERT_TRUE(Shows(QStringLiteral("Total: 2 votes")));
    EXPECT_TRUE(RowShows(0, QStringLiteral("1 vote"), QStringLiteral("50%"), 0.5));
    EXPECT_TRUE(RowShows(1, QStringLiteral("1 vote"), QStringLiteral("50%"), 0.5));
    EXPECT_TRUE(RowShows(2, QStringLiteral("0 votes"), QStringLiteral("0%"), 0.0));
    const QStringList lines = Lines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0], QString::fromStdString(kQuestion));
    EXPECT_EQ(lines[1], kOpen);
    for (const std::string& colour : kColours)
        EXPECT_TRUE(lines.contains(QString::fromStdString(colour))) << colour;
    EXPECT_EQ(Browser().Run(QStringLiteral("return document.title")).toString(),
              QString::fromStdString(kQuestion) + QStringLiteral(" \u2014 Results board"));

    // A mark that a reload would wipe out.
    Browser().Run(QStringLiteral("window.sameDocument = true;"));
    ASSERT_NO_FATAL_FAILURE(AppendRaw(m_path, VoteLines({{1024, 2}, {4711, 2}})));
    EXPECT_TRUE(Shows(QStringLiteral("Total: 4 votes")));
    EXPECT_TRUE(RowShows(0, QStringLiteral("1 vote"), QStringLiteral("25%"), 0.25));
    EXPECT_TRUE(RowShows(1, QStringLiteral("3 votes"), QStringLiteral("75%"), 0.75));
    EXPECT_TRUE(RowShows(2, QStringLiteral("0 votes"), QStringLiteral("0%"), 0.0));
    EXPECT_TRUE(Browser().Run(QStringLiteral("return window.sameDocument === true")).toBool());
}

// A rewrite of the file (the choices editor adding a choice, then a new poll) redraws the page
// with the new question and rows, still without a reload.
TEST_F(BoardPageTest, FollowsARewrittenPoll) {
    VotingFile file{kQuestion, kColours, {}, {{812, 1}, {337, 2}}};
    Open(file);
    ASSERT_TRUE(Shows(QStringLiteral("Total: 2 votes")));
    Browser().Run(QStringLiteral("window.sameDocument = true;"));

    file.choices.push_back("4: Gold");
    file.votes.push_back({1024, 4});
    ASSERT_NO_FATAL_FAILURE(ReplaceByRename(m_path, file.Text()));
    ASSERT_TRUE(Shows(QStringLiteral("4: Gold")));
    EXPECT_TRUE(RowShows(3, QStringLiteral("1 vote"), QStringLiteral("33%"), 0.33));
    EXPECT_EQ(Rows().size(), 4u);

    const VotingFile next{"Where shall we meet next week?", {"1: Harbour", "2: Library"}, {}, {}};
    ASSERT_NO_FATAL_FAILURE(ReplaceByRename(m_path, next.Text()));
    ASSERT_TRUE(Shows(QStringLiteral("Where shall we meet next week?")));
    EXPECT_TRUE(Shows(QStringLiteral("Total: 0 votes")));
    const std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text, QStringLiteral("1: Harbour"));
    EXPECT_EQ(rows[1].text, QStringLiteral("2: Library"));
    EXPECT_FALSE(Lines().contains(QString::fromStdString(kQuestion)));
    EXPECT_TRUE(Browser().Run(QStringLiteral("return window.sameDocument === true")).toBool());
}

// Hidden results: the question, the choices and the votes cast, and no count, percentage or bar
// anywhere on the page; the close then shows the final results with their winner.
TEST_F(BoardPageTest, HiddenResultsShowNoCountUntilTheClose) {
    VotingFile file{kQuestion, kColours, {"HideResults=1"}, {{812, 2}, {337, 2}, {1024, 1}}};
    Open(file);
    ASSERT_TRUE(Shows(QStringLiteral("3 votes cast")));
    const QStringList hidden = {QString::fromStdString(kQuestion),
                                kOpen,
                                kHidden,
                                QStringLiteral("1: Red"),
                                QStringLiteral("2: Blue"),
                                QStringLiteral("3: Green"),
                                QStringLiteral("3 votes cast")};
    EXPECT_EQ(Lines(), hidden);
    // Nothing with a count is in the document at all, drawn or not.
    EXPECT_EQ(Browser()
                  .Run(QStringLiteral("return document.querySelectorAll('.bar, .count, "
                                      ".percent').length + (document.getElementById('board')"
                                      ".textContent.match(/%/g) || []).length"))
                  .toInt(-1),
              0);

    ASSERT_NO_FATAL_FAILURE(AppendRaw(m_path, VoteLines({{4711, 3}})));
    ASSERT_TRUE(Shows(QStringLiteral("4 votes cast")));
    EXPECT_FALSE(Lines().join(QLatin1Char(' ')).contains(QLatin1Char('%')));

    file.votes.push_back({4711, 3});
    file.poll.push_back("Closed=1");
    ASSERT_NO_FATAL_FAILURE(ReplaceByRename(m_path, file.Text()));
    ASSERT_TRUE(Shows(QStringLiteral("Final results")));
    EXPECT_TRUE(RowShows(1, QStringLiteral("2 votes"), QStringLiteral("50%"), 0.5));
    const std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].winner, kWinner);
    EXPECT_EQ(rows[0].winner, QString());
    EXPECT_FALSE(Lines().contains(kHidden));
}

struct ClosedCase : NamedCase {
    std::vector<std::string> poll;
    std::vector<Vote> votes;
    std::vector<bool> winners;
    const char* state;
};

class ClosedPollTest : public BoardPageTest, public testing::WithParamInterface<ClosedCase> {};

// The final results: "Final results", when the poll closed, and "Winner" beside the choice with
// the most votes, beside each of them on a tie, and beside none when nobody voted.
TEST_P(ClosedPollTest, ShowsFinalResultsAndTheWinner) {
    const ClosedCase& c = GetParam();
    Open({kQuestion, kColours, c.poll, c.votes});
    ASSERT_TRUE(Shows(QString::fromUtf8(c.state)));
    EXPECT_EQ(Lines().value(1), QString::fromUtf8(c.state));
    const std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), c.winners.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].winner, c.winners[i] ? kWinner : QString()) << "choice " << i + 1;
        EXPECT_FALSE(rows[i].count.isEmpty()) << "choice " << i + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Closed, ClosedPollTest,
    testing::ValuesIn(std::vector<ClosedCase>{
        {"OneWinner",
         {"Closes=2026-01-02T03:04:00Z", "Closed=1"},
         {{812, 2}, {337, 2}, {1024, 1}},
         {false, true, false},
         "Final results \u00b7 Closed 2 Jan 2026 03:04"},
        {"TieHasTwoWinners",
         {"Closes=2026-01-02T03:04:00Z", "Closed=1"},
         {{812, 1}, {337, 3}, {1024, 1}, {4711, 3}},
         {true, false, true},
         "Final results \u00b7 Closed 2 Jan 2026 03:04"},
        {"NoVotesNoWinner",
         {"Closes=2026-01-02T03:04:00Z", "Closed=1"},
         {},
         {false, false, false},
         "Final results \u00b7 Closed 2 Jan 2026 03:04"},
        // Closed by hand: no closing time, or one still to come, says no time.
        {"ClosedByHand", {"Closed=1"}, {{812, 3}}, {false, false, true}, "Final results"},
        {"ClosedBeforeItsTime",
         {"Closes=2099-01-01T00:00:00Z", "Closed=1"},
         {{812, 1}},
         {true, false, false},
         "Final results"},
        // Hidden results show once the poll has closed.
        {"HiddenThenClosed",
         {"Closes=2026-01-02T03:04:00Z", "Closed=1", "HideResults=1"},
         {{812, 1}},
         {true, false, false},
         "Final results \u00b7 Closed 2 Jan 2026 03:04"},
    }),
    CaseName());

struct CountdownCase : NamedCase {
    long long secondsLeft;
    const char* pattern;  // the state line, as a regular expression
};

class CountdownTest : public BoardPageTest, public testing::WithParamInterface<CountdownCase> {};

// "Closes in 4 min 12 s": the time left until the closing time, in the two largest units.
TEST_P(CountdownTest, SaysTheTimeLeft) {
    const CountdownCase& c = GetParam();
    Open({kQuestion, kColours, {ClosesLine(c.secondsLeft)}, {{812, 1}}});
    ASSERT_TRUE(Shows(QStringLiteral("Total: 1 vote")));
    const std::string state = Lines().value(1).toStdString();
    EXPECT_TRUE(std::regex_match(state, std::regex(c.pattern))) << state;
}

INSTANTIATE_TEST_SUITE_P(
    Countdown, CountdownTest,
    testing::ValuesIn(std::vector<CountdownCase>{
        // The file's closing time has whole seconds; a few of them may pass before the check.
        {"Minutes", 4 * 60 + 12, "Closes in 4 min (1[0-2]|[5-9]) s"},
        {"Seconds", 40, "Closes in (3[5-9]|40) s"},
        {"Hours", 2 * 3600 + 30, "Closes in 2 h 0 min"},
        {"Days", 3 * 86400 + 3600 + 30, "Closes in 3 d 1 h"},
        {"Passed", -5, "Closing\u2026"},
    }),
    CaseName());

// The countdown runs by itself between the board's messages.
TEST_F(BoardPageTest, CountdownTicks) {
    Open({kQuestion, kColours, {ClosesLine(50)}, {}});
    ASSERT_TRUE(Shows(QStringLiteral("Total: 0 votes")));
    const std::regex seconds("Closes in (\\d+) s");
    std::smatch first;
    const std::string before = Lines().value(1).toStdString();
    ASSERT_TRUE(std::regex_match(before, first, seconds)) << before;
    const int left = std::stoi(first[1]);
    const QString later = QStringLiteral("Closes in %1 s").arg(left - 2);
    EXPECT_TRUE(Shows(later, 5000));
}

struct NoPollCase : NamedCase {
    VotingFile file;
};

class NoPollTest : public BoardPageTest, public testing::WithParamInterface<NoPollCase> {};

// A file without a question or without choices: only the notice.
TEST_P(NoPollTest, SaysNoPollIsSetUp) {
    Open(GetParam().file);
    ASSERT_TRUE(Shows(kNoPoll));
    EXPECT_EQ(Lines(), QStringList{kNoPoll});
}

INSTANTIATE_TEST_SUITE_P(NoPoll, NoPollTest,
                         testing::ValuesIn(std::vector<NoPollCase>{
                             {"NoQuestion", {"", kColours, {}, {}}},
                             {"NoChoices", {kQuestion, {}, {}, {}}},
                         }),
                         CaseName());

struct UnreadableCase : NamedCase {
    bool removeFile;  // else a vote line whose choice is not a number is appended
};

class UnreadableTest : public BoardPageTest, public testing::WithParamInterface<UnreadableCase> {};

// A file that cannot be read: the notice, the last good results greyed beneath it, and the
// page back to normal once the file reads again.
TEST_P(UnreadableTest, KeepsTheLastResultsGreyed) {
    VotingFile file{kQuestion, kColours, {}, {{812, 2}, {337, 2}}};
    Open(file);
    ASSERT_TRUE(Shows(QStringLiteral("Total: 2 votes")));
    EXPECT_FALSE(Browser().Run(kGreyedScript).toBool());

    if (GetParam().removeFile)
        ASSERT_EQ(std::remove(m_path.c_str()), 0);
    else
        ASSERT_NO_FATAL_FAILURE(AppendRaw(m_path, "1024=abc\r\n"));
    ASSERT_TRUE(Shows(kUnreadable));
    EXPECT_TRUE(Browser().Run(kGreyedScript).toBool());
    const QStringList lines = Lines();
    EXPECT_TRUE(lines.contains(QString::fromStdString(kQuestion)));
    EXPECT_TRUE(lines.contains(QStringLiteral("Total: 2 votes")));
    EXPECT_TRUE(RowShows(1, QStringLiteral("2 votes"), QStringLiteral("100%"), 1.0));

    file.votes.push_back({1024, 3});
    ASSERT_NO_FATAL_FAILURE(ReplaceByRename(m_path, file.Text()));
    ASSERT_TRUE(Shows(QStringLiteral("Total: 3 votes")));
    EXPECT_FALSE(Lines().contains(kUnreadable));
    EXPECT_FALSE(Browser().Run(kGreyedScript).toBool());
}

INSTANTIATE_TEST_SUITE_P(Unreadable, UnreadableTest,
                         testing::ValuesIn(std::vector<UnreadableCase>{
                             {"FileRemoved", true},
                             {"BadVoteLine", false},
                         }),
                         CaseName());

// The board stops and starts again on the same port: the open page says it lost the board,
// greys the results, and follows the new board by itself.
TEST_F(BoardPageTest, ComesBackAfterTheBoardRestarts) {
    Open({kQuestion, kColours, {}, {{812, 1}}});
    ASSERT_TRUE(Shows(QStringLiteral("Total: 1 vote")));
    Browser().Run(QStringLiteral("window.sameDocument = true;"));
    const int port = m_board.Port();
    ASSERT_TRUE(m_board.Stop()) << m_board.Output();
    EXPECT_TRUE(Shows(kReconnecting));
    EXPECT_TRUE(Browser().Run(kGreyedScript).toBool());

    ASSERT_NO_FATAL_FAILURE(AppendRaw(m_path, VoteLines({{337, 3}, {1024, 3}})));
    ASSERT_TRUE(m_board.Start(port)) << m_board.Output();
    EXPECT_TRUE(Shows(QStringLiteral("Total: 3 votes"), kReconnectWaitMs));
    EXPECT_TRUE(RowShows(2, QStringLiteral("2 votes"), QStringLiteral("66%"), 0.67));
    EXPECT_FALSE(Lines().contains(kReconnecting));
    EXPECT_FALSE(Browser().Run(kGreyedScript).toBool());
    EXPECT_TRUE(Browser().Run(QStringLiteral("return window.sameDocument === true")).toBool());
}

// Texts from the voting file are outside input: shown as the characters they are, never as
// markup that the page would build or run.
TEST_F(BoardPageTest, PollTextsAreShownAsText) {
    const std::string question = "<b>Best</b> & \"boldest\"?";
    const std::vector<std::string> choices = {
        "1: <img src=x onerror=\"window.injected=1\">",
        "2: <script>window.injected=2</script>",
        "3: &amp; <i>plain</i>",
    };
    Open({question, choices, {}, {}});
    ASSERT_TRUE(Shows(QString::fromStdString(question)));
    for (const std::string& choice : choices)
        EXPECT_TRUE(Lines().contains(QString::fromStdString(choice))) << choice;
    EXPECT_EQ(Browser()
                  .Run(QStringLiteral("return document.querySelectorAll('#board img, #board "
                                      "script, #board b, #board i').length"))
                  .toInt(-1),
              0);
    EXPECT_TRUE(Browser().Run(QStringLiteral("return window.injected === undefined")).toBool());
}

struct LayoutCase : NamedCase {
    int width;
    int height;
    int choices;
    double smallestTextPx;  // large enough to read where that screen is seen from
    bool questionCut;       // the long question of twelve choices needs more than its lines
    bool hidden;            // results hidden: no bars or numbers, a notice above the choices
    const char* query;
};

class LayoutTest : public BoardPageTest, public testing::WithParamInterface<LayoutCase> {};

// Everything a person has to read, checked on the drawn page: inside the screen, nothing over
// anything else, the numbers beside their bar, and long texts cut with an ellipsis with their
// whole wording as the tooltip.
const QString kLayoutScript = QStringLiteral(R"(
    const problems = [];
    const box = (element) => element.getBoundingClientRect();
    const name = (element) => element.id || element.className;
    const overlap = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 &&
        a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
    const width = window.innerWidth, height = window.innerHeight;
    const inside = (element, area) => {
        const r = box(element);
        return r.left >= area.left - 0.5 && r.right <= area.right + 0.5 &&
            r.top >= area.top - 0.5 && r.bottom <= area.bottom + 0.5;
    };
    const screen = {left: 0, top: 0, right: width, bottom: height};
    if (document.documentElement.scrollWidth > width)
        problems.push("the page is wider than the screen");
    const blocks = ["question", "state", "notice", "choices", "total"]
        .map((id) => document.getElementById(id)).filter((e) => box(e).height > 0);
    for (const block of blocks)
        if (!inside(block, screen)) problems.push(name(block) + " leaves the screen");
    for (let i = 0; i < blocks.length; ++i)
        for (let j = i + 1; j < blocks.length; ++j)
            if (overlap(box(blocks[i]), box(blocks[j])))
                problems.push(name(blocks[i]) + " overlaps " + name(blocks[j]));
    const list = box(document.getElementById("choices"));
    let smallest = Infinity;
    const cut = [];
    document.querySelectorAll("#choices > li").forEach((row, index) => {
        if (!inside(row, list)) problems.push("choice " + (index + 1) + " is outside the list");
        const parts = [".text", ".winner", ".bar", ".count", ".percent"]
            .map((selector) => row.querySelector(selector)).filter((e) => e);
        for (let i = 0; i < parts.length; ++i) {
            if (!inside(parts[i], box(row)))
                problems.push("choice " + (index + 1) + ": " + name(parts[i]) + " leaves its row");
            for (let j = i + 1; j < parts.length; ++j)
                if (overlap(box(parts[i]), box(parts[j])))
                    problems.push("choice " + (index + 1) + ": " + name(parts[i]) +
                        " overlaps " + name(parts[j]));
        }
        const barElement = row.querySelector(".bar");
        const bar = barElement ? box(barElement) : null;
        for (const number of bar ? [row.querySelector(".count"), row.querySelector(".percent")]
                                 : []) {
            const r = box(number);
            const middle = (r.top + r.bottom) / 2;
            if (r.left < bar.right || middle < bar.top - r.height || middle > bar.bottom + r.height)
                problems.push("choice " + (index + 1) + ": " + name(number) +
                    " is not beside its bar");
            smallest = Math.min(smallest, parseFloat(getComputedStyle(number).fontSize));
        }
        const text = row.querySelector(".text");
        smallest = Math.min(smallest, parseFloat(getComputedStyle(text).fontSize));
        if (text.scrollWidth > text.clientWidth) {
            if (getComputedStyle(text).textOverflow !== "ellipsis")
                problems.push("choice " + (index + 1) + " is cut without an ellipsis");
            if (text.title !== text.textContent)
                problems.push("choice " + (index + 1) + " is cut without its whole text as title");
            cut.push(index + 1);
        }
    });
    const question = document.getElementById("question");
    const questionCut = question.scrollHeight > question.clientHeight + 1;
    if (questionCut && (getComputedStyle(question).webkitLineClamp === "none" ||
                        question.title !== question.textContent))
        problems.push("the question is cut without an ellipsis and its whole text as title");
    return {problems: problems, cut: cut, questionCut: questionCut, smallest: smallest};
)");

TEST_P(LayoutTest, EverythingFitsWithoutOverlap) {
    const LayoutCase& c = GetParam();
    const std::string longText =
        "A proposal that goes on and on about benches, lamps, fountains, trees, bicycle stands "
        "and a small stage for the summer concerts on the north side of the plaza";
    const std::string longQuestion =
        "Which of these proposals for the renovation of the old harbour district should the "
        "council take to the next town meeting, after the long debate of the spring, for the "
        "final vote of the year?";
    VotingFile file{c.choices > 3 ? longQuestion : kQuestion,
                    {},
                    {c.hidden ? "HideResults=1" : "Closed=1"},
                    {}};
    for (int i = 1; i <= c.choices; ++i) {
        file.choices.push_back(std::to_string(i) + ": " +
                               (i % 3 == 1 ? longText : "Choice " + std::to_string(i)));
        for (int vote = 0; vote < i; ++vote)
            file.votes.push_back({1000 * i + vote, i});
    }
    ASSERT_TRUE(Browser().SetViewport(c.width, c.height)) << Browser().Error();
    Open(file, QString::fromUtf8(c.query));
    const int total = c.choices * (c.choices + 1) / 2;
    ASSERT_TRUE(
        Shows((c.hidden ? QStringLiteral("%1 votes cast") : QStringLiteral("Total: %1 votes"))
                  .arg(total)));
    const QJsonObject layout = Browser().Run(kLayoutScript).toObject();
    QStringList problems;
    for (const auto& problem : layout[QStringLiteral("problems")].toArray())
        problems.append(problem.toString());
    EXPECT_EQ(problems, QStringList()) << Browser().Error();
    // The long choice texts are cut; the short ones are whole.
    QJsonArray expectCut;
    for (int i = 1; i <= c.choices; i += 3)
        expectCut.append(i);
    EXPECT_EQ(layout[QStringLiteral("cut")].toArray(), expectCut);
    EXPECT_EQ(layout[QStringLiteral("questionCut")].toBool(), c.questionCut);
    EXPECT_GE(layout[QStringLiteral("smallest")].toDouble(), c.smallestTextPx);
}

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutTest,
                         testing::ValuesIn(std::vector<LayoutCase>{
                             {"PanelThreeChoices", 512, 512, 3, 18, false, false, ""},
                             {"PanelTwelveChoices", 512, 512, 12, 13, true, false, ""},
                             {"PanelTwelveHidden", 512, 512, 12, 13, true, true, ""},
                             {"PhoneThreeChoices", 390, 844, 3, 18, false, false, ""},
                             {"PhoneTwelveChoices", 390, 844, 12, 13, true, false, ""},
                             {"PhoneTwelveHidden", 390, 844, 12, 13, true, true, ""},
                             {"ProjectorThreeChoices", 1920, 1080, 3, 40, false, false, ""},
                             {"ProjectorTwelveChoices", 1920, 1080, 12, 24, true, false, ""},
                             {"OverlayTwelveChoices", 1280, 720, 12, 16, true, false,
                              "?theme=transparent"},
                         }),
                         CaseName());

struct ThemeCase : NamedCase {
    const char* query;
    const char* colourScheme;  // the viewer's preference, "" for none
    bool dark;                 // the page's own background is dark
    bool transparent;          // the page has no background of its own
};

class ThemeTest : public BoardPageTest, public testing::WithParamInterface<ThemeCase> {};

// Contrast (WCAG's ratio) of every kind of text against what is really behind it: the
// backgrounds of the element and its ancestors laid over the given base colour.
const QString kContrastScript = QStringLiteral(R"(
    const rgba = (text) => {
        const n = text.match(/[\d.]+/g).map(Number);
        return [n[0], n[1], n[2], n.length > 3 ? n[3] : 1];
    };
    const over = (top, under) => [0, 1, 2].map((i) => top[i] * top[3] + under[i] * (1 - top[3]));
    const channel = (v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; };
    const luminance = (c) => 0.2126 * channel(c[0]) + 0.7152 * channel(c[1]) + 0.0722 * channel(c[2]);
    const ratio = (a, b) => {
        const [l1, l2] = [luminance(a), luminance(b)].sort((x, y) => y - x);
        return (l1 + 0.05) / (l2 + 0.05);
    };
    const base = arguments[0];
    let lowest = {ratio: Infinity, what: ""};
    for (const selector of ["#question", "#state", "#notice", "#total", ".text", ".count",
                            ".percent", ".winner"]) {
        for (const element of document.querySelectorAll(selector)) {
            if (element.getBoundingClientRect().height === 0) continue;
            const chain = [];
            for (let e = element; e; e = e.parentElement) chain.unshift(e);
            let behind = base;
            for (const e of chain) behind = over(rgba(getComputedStyle(e).backgroundColor), behind);
            const ink = over(rgba(getComputedStyle(element).color), behind);
            const r = ratio(ink, behind);
            if (r < lowest.ratio) lowest = {ratio: r, what: selector};
        }
    }
    const page = rgba(getComputedStyle(document.body).backgroundColor);
    const root = rgba(getComputedStyle(document.documentElement).backgroundColor);
    return {ratio: lowest.ratio, what: lowest.what, pageAlpha: Math.max(page[3], root[3]),
            pageLuminance: luminance(page)};
)");

TEST_P(ThemeTest, TextKeepsItsContrast) {
    const ThemeCase& c = GetParam();
    ASSERT_TRUE(Browser().EmulateMedia(QStringLiteral("prefers-color-scheme"),
                                       QString::fromUtf8(c.colourScheme)));
    // Three files show every kind of text: open with a countdown, hidden, closed with a winner.
    struct Stage {
        VotingFile file;
        QString sign;  // a line that shows the stage is drawn
    };
    const std::vector<Stage> stages = {
        {{kQuestion, kColours, {ClosesLine(3600)}, {{812, 1}}}, QStringLiteral("Total: 1 vote")},
        {{kQuestion, kColours, {"HideResults=1"}, {{812, 1}}}, kHidden},
        {{kQuestion, kColours, {"Closed=1"}, {{812, 1}}}, kWinner},
    };
    // The base under the page: the white a browser shows, and for an overlay also black.
    std::vector<QJsonArray> bases{QJsonArray{255, 255, 255, 1}};
    if (c.transparent)
        bases.push_back(QJsonArray{0, 0, 0, 1});
    bool opened = false;
    for (const Stage& stage : stages) {
        const QString& sign = stage.sign;
        if (!opened) {
            Open(stage.file, QString::fromUtf8(c.query));
            opened = true;
        } else {
            ASSERT_NO_FATAL_FAILURE(ReplaceByRename(m_path, stage.file.Text()));
        }
        ASSERT_TRUE(Shows(sign));
        for (const QJsonArray& base : bases) {
            const QJsonObject seen =
                Browser().Run(kContrastScript, QJsonArray{QJsonValue(base)}).toObject();
            EXPECT_GE(seen[QStringLiteral("ratio")].toDouble(), 4.5)
                << seen[QStringLiteral("what")].toString().toStdString() << " on "
                << base[0].toInt() << " after " << sign.toStdString() << Browser().Error();
            if (c.transparent) {
                EXPECT_EQ(seen[QStringLiteral("pageAlpha")].toDouble(), 0.0);
            } else {
                EXPECT_EQ(seen[QStringLiteral("pageAlpha")].toDouble(), 1.0);
                if (c.dark)
                    EXPECT_LT(seen[QStringLiteral("pageLuminance")].toDouble(), 0.05);
                else
                    EXPECT_GT(seen[QStringLiteral("pageLuminance")].toDouble(), 0.8);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Themes, ThemeTest,
                         testing::ValuesIn(std::vector<ThemeCase>{
                             {"Light", "?theme=light", "dark", false, false},
                             {"Dark", "?theme=dark", "light", true, false},
                             {"Transparent", "?theme=transparent", "", false, true},
                             {"ViewerPrefersLight", "", "light", false, false},
                             {"ViewerPrefersDark", "", "dark", true, false},
                             {"UnknownThemeFollowsViewer", "?theme=<pink>", "dark", true, false},
                         }),
                         CaseName());

struct MotionCase : NamedCase {
    const char* preference;
    bool moves;
};

class MotionTest : public BoardPageTest, public testing::WithParamInterface<MotionCase> {};

// Bars glide to their new length, unless the viewer asked for less motion: then they jump.
TEST_P(MotionTest, BarsGlideUnlessMotionIsReduced) {
    const MotionCase& c = GetParam();
    ASSERT_TRUE(Browser().EmulateMedia(QStringLiteral("prefers-reduced-motion"),
                                       QString::fromUtf8(c.preference)));
    Open({kQuestion, kColours, {}, {{812, 1}}});
    ASSERT_TRUE(RowShows(0, QStringLiteral("1 vote"), QStringLiteral("100%"), 1.0));
    // Watch the first bar from the moment the vote for another choice arrives: gliding, it is
    // seen between its old and new length; jumping, never.
    Browser().Run(QStringLiteral(R"(
        window.between = false;
        const fill = document.querySelector("#choices > li .fill");
        const bar = document.querySelector("#choices > li .bar");
        const watch = () => {
            const share = fill.getBoundingClientRect().width / bar.getBoundingClientRect().width;
            if (share > 0.55 && share < 0.95) window.between = true;
            requestAnimationFrame(watch);
        };
        requestAnimationFrame(watch);
    )"));
    ASSERT_NO_FATAL_FAILURE(AppendRaw(m_path, VoteLines({{337, 2}})));
    ASSERT_TRUE(RowShows(0, QStringLiteral("1 vote"), QStringLiteral("50%"), 0.5));
    EXPECT_EQ(Browser().Run(QStringLiteral("return window.between")).toBool(), c.moves);
}

INSTANTIATE_TEST_SUITE_P(Motion, MotionTest,
                         testing::ValuesIn(std::vector<MotionCase>{
                             {"NoPreference", "", true},
                             {"Reduced", "reduce", false},
                         }),
                         CaseName());

}  // namespace
}  // namespace tally::boardpage
