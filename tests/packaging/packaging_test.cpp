// Installing: `cmake --install` into a folder of the test's own (DESTDIR) puts every program, the
// desktop entry, the icon and (with tallybot) the systemd unit where a Linux system looks for
// them; `cpack -G DEB` builds a package that holds the same files and depends on the libraries
// the programs need.

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/case_name.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace tally {
namespace {

constexpr bool kHasTallybot = TALLY_HAS_TALLYBOT;
const std::string kUnit = "tallybot@.service";

struct Finished {
    int status = -1;  // the exit status; -1 when it could not be started or did not exit
    std::string output;
    std::string errors;
};

// Runs argv (found on PATH) with extra variables set; its exit status and what it wrote to
// standard output (standard error goes to errors, shown on failure).
Finished RunProgram(const std::vector<std::string>& argv, const std::string& outputFile,
                    const std::vector<std::string>& extraEnvironment = {}) {
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (const std::string& variable : extraEnvironment)
        env.push_back(const_cast<char*>(variable.c_str()));
    for (char** e = environ; *e != nullptr; ++e)
        env.push_back(*e);
    env.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string errors = outputFile + ".err";
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Finished run;
    pid_t child = 0;
    const int spawned = ::posix_spawnp(&child, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    int status = 0;
    if (::waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    run.output = ReadRaw(outputFile);
    run.errors = ReadRaw(errors);
    if (run.status != 0)
        ADD_FAILURE() << argv[0] << " " << argv[1] << " failed:\n" << run.errors;
    return run;
}

bool OnPath(const std::string& program) {
    const char* path = ::getenv("PATH");
    std::istringstream folders(path == nullptr ? "" : path);
    std::string folder;
    while (std::getline(folders, folder, ':'))
        if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0)
            return true;
    return false;
}

std::vector<std::string> TextLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool HasLine(const std::string& text, const std::string& line) {
    const std::vector<std::string> lines = TextLines(text);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           (info.st_mode & 0111) == 0111;
}

// One installed file: where it lands under the prefix /usr, and whether it is a program.
struct InstalledCase : NamedCase {
    const char* path;
    bool program;
};

const InstalledCase kInstalledCases[] = {
    {"Tallyhand", "usr/bin/tallyhand", true},
    {"Tallypoll", "usr/bin/tallypoll", true},
    {"Tallyworld", "usr/bin/tallyworld", true},
    {"Tallyvisit", "usr/bin/tallyvisit", true},
    {"Tallysite", "usr/bin/tallysite", true},
    {"Tallyboard", "usr/bin/tallyboard", true},
    {"BoardUnit", "usr/lib/systemd/system/tallyboard@.service", false},
    {"DesktopEntry", "usr/share/applications/tallyhand.desktop", false},
    {"Icon", "usr/share/icons/hicolor/scalable/apps/tallyhand.svg", false},
    {"Guide", "usr/share/doc/tallyhand/guide.md", false},
    {"Copyright", "usr/share/doc/tallyhand/copyright", false},
    {"SampleUniverse", "usr/share/doc/tallyhand/examples/universe.ini", false},
};

// Whether an ELF program still carries its symbol table or debugging sections: their names
// stand in its section-name table until it is stripped.
bool Stripped(const std::string& program) {
    const std::string bytes = ReadRaw(program);
    return !bytes.empty() && bytes.find(".symtab") == std::string::npos &&
           bytes.find(".debug_info") == std::string::npos;
}

// The installed tree, under the test's own folder, as a package would lay it out (prefix /usr).
class InstallTest : public TempFolder {
  protected:
    void SetUp() override {
        const Finished run =
            RunProgram({TALLY_CMAKE, "--install", TALLY_BUILD_DIR, "--prefix", "/usr"},
                       Path("install.log"), {"DESTDIR=" + Root()});
        ASSERT_EQ(run.status, 0);
    }
    std::string Root() const { return Path("root"); }
    std::string Installed(const std::string& path) const { return Root() + "/" + path; }
};

class InstalledFileTest : public InstallTest, public testing::WithParamInterface<InstalledCase> {};

TEST_P(InstalledFileTest, IsInPlace) {
    const InstalledCase& c = GetParam();
    const std::string path = Installed(c.path);
    ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
    EXPECT_EQ(IsExecutableFile(path), c.program) << path;
}

INSTANTIATE_TEST_SUITE_P(Install, InstalledFileTest, testing::ValuesIn(kInstalledCases),
                         CaseName());

TEST_F(InstallTest, TallybotComesWithItsUnit) {
    // The unit names the program: one without the other would be a broken service.
    EXPECT_EQ(IsExecutableFile(Installed("usr/bin/tallybot")), kHasTallybot);
    EXPECT_EQ(std::filesystem::is_regular_file(Installed("usr/lib/systemd/system/" + kUnit)),
              kHasTallybot);
}

// A plain install keeps the programs as built; --strip strips them, as the package does.
TEST_F(TempFolder, InstallWithStripStripsEveryProgram) {
    const Finished plain =
        RunProgram({TALLY_CMAKE, "--install", TALLY_BUILD_DIR, "--prefix", "/usr"},
                   Path("plain.log"), {"DESTDIR=" + Path("plain")});
    ASSERT_EQ(plain.status, 0);
    const Finished stripped =
        RunProgram({TALLY_CMAKE, "--install", TALLY_BUILD_DIR, "--prefix", "/usr", "--strip"},
                   Path("strip.log"), {"DESTDIR=" + Path("stripped")});
    ASSERT_EQ(stripped.status, 0);
    for (const InstalledCase& c : kInstalledCases) {
        if (!c.program)
            continue;
        EXPECT_FALSE(Stripped(Path("plain/") + c.path)) << c.path << " (built with symbols)";
        EXPECT_TRUE(Stripped(Path("stripped/") + c.path)) << c.path;
    }
}

// The sample universe installed with the package is one tallyworld reads.
TEST_F(InstallTest, TheSampleUniverseIsTheOneInTheSources) {
    EXPECT_EQ(ReadRaw(Installed("usr/share/doc/tallyhand/examples/universe.ini")),
              ReadRaw(std::string(TALLY_SOURCE_DIR) + "/samples/universe.ini"));
    const std::string copyright = ReadRaw(Installed("usr/share/doc/tallyhand/copyright"));
    EXPECT_EQ(copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/"
                              "copyright-format/1.0/\n",
                              0),
              0u);
    EXPECT_NE(copyright.find("\nFiles: *\n"), std::string::npos);
}

TEST_F(InstallTest, NothingLandsOutsideThePrefix) {
    for (const auto& entry : std::filesystem::directory_iterator(Root()))
        EXPECT_EQ(entry.path().filename(), "usr") << entry.path();
}

TEST_F(InstallTest, DesktopEntryStartsTheInstalledProgramWithItsIcon) {
    const std::string entry = ReadRaw(Installed("usr/share/applications/tallyhand.desktop"));
    const std::vector<std::string> lines = TextLines(entry);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "[Desktop Entry]");
    for (const char* line : {"Type=Application", "Name=Tallyhand", "Exec=tallyhand",
                             "Icon=tallyhand", "Terminal=false", "Categories=Network;"})
        EXPECT_TRUE(HasLine(entry, line)) << line;
    // The names it gives are those of files that were installed.
    EXPECT_TRUE(IsExecutableFile(Installed("usr/bin/tallyhand")));
    const std::string icon =
        ReadRaw(Installed("usr/share/icons/hicolor/scalable/apps/tallyhand.svg"));
    EXPECT_NE(icon.find("<svg"), std::string::npos);
}

TEST_F(InstallTest, EveryPictureTheGuideShowsIsInstalledWithIt) {
    const std::string doc = Installed("usr/share/doc/tallyhand/");
    const std::string guide = ReadRaw(doc + "guide.md");
    const std::string link = "](screenshots/";
    size_t pictures = 0;
    for (size_t at = guide.find(link); at != std::string::npos; at = guide.find(link, at + 1)) {
        const size_t start = at + 2;
        const std::string picture = guide.substr(start, guide.find(')', start) - start);
        EXPECT_TRUE(std::filesystem::is_regular_file(doc + picture)) << picture;
        ++pictures;
    }
    EXPECT_GT(pictures, 0u);
}

// The unit as it is installed (with tallybot only, above).
class UnitTest : public testing::Test {
  protected:
    std::string m_unit = ReadRaw(std::string(TALLY_SOURCE_DIR) + "/packaging/" + kUnit);
};

TEST_F(UnitTest, RunsTheBotWithItsPasswordAsACredential) {
    ASSERT_FALSE(m_unit.empty());
    // The bot reads the password from the credential's file: the password itself never stands
    // on a command line, in the unit or in the environment.
    EXPECT_TRUE(HasLine(m_unit,
                        "ExecStart=tallybot --config /etc/tallyhand/%i.ini "
                        "--password-file ${CREDENTIALS_DIRECTORY}/password"));
    EXPECT_TRUE(HasLine(m_unit, "LoadCredential=password:/etc/tallyhand/%i.password"));
    EXPECT_EQ(m_unit.find("TALLY_PRIVILEGE_PASSWORD"), std::string::npos);
    EXPECT_EQ(m_unit.find("Environment="), std::string::npos);
}

TEST_F(UnitTest, RestartsOnFailureButNotAfterAnEjection) {
    EXPECT_TRUE(HasLine(m_unit, "Restart=on-failure"));
    // Exit code 4: ejected from the world.
    EXPECT_TRUE(HasLine(m_unit, "RestartPreventExitStatus=4"));
}

TEST_F(UnitTest, SystemdReadsItWithoutAComplaint) {
    if (!OnPath("systemd-analyze"))
        GTEST_SKIP() << "systemd-analyze is missing";
    // The bot's unit and the board's, each as an instance of the template, with a program
    // systemd finds wherever the test runs: it checks that ExecStart's program is there, and
    // neither program is installed here.
    const std::string boardUnit =
        ReadRaw(std::string(TALLY_SOURCE_DIR) + "/packaging/tallyboard@.service");
    for (const auto& [name, text, program] :
         {std::tuple<std::string, std::string, std::string>{"tallybot@test.service", m_unit,
                                                            "ExecStart=tallybot "},
          {"tallyboard@test.service", boardUnit, "ExecStart=tallyboard "}}) {
        ScratchFolder scratch;
        const std::string instance = scratch.Path(name);
        std::string unit = text;
        ASSERT_NE(unit.find(program), std::string::npos) << name;
        unit.replace(unit.find(program), program.size(), "ExecStart=true ");
        WriteRaw(instance, unit);
        const Finished run =
            RunProgram({"systemd-analyze", "verify", instance}, scratch.Path("verify.txt"));
        EXPECT_EQ(run.status, 0) << name;
        // A misspelt key or a value systemd cannot read is only reported, and then ignored.
        EXPECT_EQ(run.errors, "") << name;
    }
}

TEST(BoardUnitTest, RunsAsTheBotsUserAndReadsItsVotingFile) {
    const std::string bot = ReadRaw(std::string(TALLY_SOURCE_DIR) + "/packaging/" + kUnit);
    const std::string board =
        ReadRaw(std::string(TALLY_SOURCE_DIR) + "/packaging/tallyboard@.service");
    for (const char* line : {"DynamicUser=yes", "User=tallyhand-%i", "StateDirectory=tallyhand/%i",
                             "NoNewPrivileges=yes"}) {
        EXPECT_TRUE(HasLine(bot, line)) << line;
        EXPECT_TRUE(HasLine(board, line)) << line;
    }
    EXPECT_TRUE(
        HasLine(board, "ExecStart=tallyboard --voting-file ${VOTING_FILE} --listen ${LISTEN}"));
    // Loopback unless the operator opens it to the LAN.
    EXPECT_TRUE(HasLine(board, "Environment=LISTEN=127.0.0.1:6672"));
}

// The Debian package, built once for the checks below by each test that needs it.
class DebTest : public TempFolder {
  protected:
    void SetUp() override {
        for (const char* program : {"dpkg-deb", "dpkg-shlibdeps"})
            if (!OnPath(program))
                GTEST_SKIP() << program << " is missing (dpkg-dev)";
        const Finished run =
            RunProgram({TALLY_CPACK, "-G", "DEB", "--config",
                        std::string(TALLY_BUILD_DIR) + "/CPackConfig.cmake", "-B", Path("out")},
                       Path("cpack.log"));
        ASSERT_EQ(run.status, 0);
        for (const auto& entry : std::filesystem::directory_iterator(Path("out")))
            if (entry.path().extension() == ".deb")
                m_deb = entry.path().string();
        ASSERT_FALSE(m_deb.empty()) << "no .deb in " << Path("out");
    }
    std::string Field(const std::string& name) {
        std::string value = RunProgram({"dpkg-deb", "-f", m_deb, name}, Path("field.txt")).output;
        while (!value.empty() && value.back() == '\n')
            value.pop_back();
        return value;
    }

    std::string m_deb;
};

TEST_F(DebTest, NamesThePackageAndItsVersion) {
    EXPECT_EQ(Field("Package"), "tallyhand");
    EXPECT_EQ(Field("Version"), TALLY_VERSION);
    EXPECT_FALSE(Field("Maintainer").empty());
}

TEST_F(DebTest, DependsOnTheQtAndKeychainLibraries) {
    const std::string depends = Field("Depends");
    // Found by dpkg-shlibdeps in the programs, except the platform plugins Qt loads at run time.
    for (const char* package :
         {"libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6network6", "libqt6keychain1",
          "qt6-qpa-plugins", "libc6", "libstdc++6", "libmicrohttpd12"})
        EXPECT_NE(depends.find(package), std::string::npos) << package << " in " << depends;
}

TEST_F(DebTest, HoldsTheInstalledFiles) {
    const std::string listing = RunProgram({"dpkg-deb", "-c", m_deb}, Path("listing.txt")).output;
    std::vector<std::string> paths;  // path of each entry, permissions first
    for (const std::string& line : TextLines(listing)) {
        std::istringstream fields(line);
        std::string permissions, owner, size, date, time, path;
        fields >> permissions >> owner >> size >> date >> time >> path;
        paths.push_back(permissions + " " + path);
    }
    std::vector<InstalledCase> expected(std::begin(kInstalledCases), std::end(kInstalledCases));
    if (kHasTallybot) {
        expected.push_back({"Tallybot", "usr/bin/tallybot", true});
        expected.push_back({"Unit", "usr/lib/systemd/system/tallybot@.service", false});
    }
    for (const InstalledCase& c : expected) {
        const std::string entry =
            (c.program ? "-rwxr-xr-x ./" : "-rw-r--r-- ./") + std::string(c.path);
        EXPECT_NE(std::find(paths.begin(), paths.end(), entry), paths.end()) << entry << " in\n"
                                                                             << listing;
    }
    for (const std::string& entry : paths) {
        if (entry.substr(entry.find(' ')) != " ./") {
            EXPECT_EQ(entry.find(" ./usr/"), entry.find(' ')) << entry;
        }
    }
}

TEST_F(DebTest, HoldsStrippedPrograms) {
    ASSERT_EQ(RunProgram({"dpkg-deb", "-x", m_deb, Path("unpacked")}, Path("unpack.txt")).status,
              0);
    for (const InstalledCase& c : kInstalledCases) {
        if (c.program) {
            EXPECT_TRUE(Stripped(Path("unpacked/") + c.path)) << c.path;
        }
    }
}

}  // namespace
}  // namespace tally
