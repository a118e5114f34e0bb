// The windows' building blocks: the control array, the bar meter, the file dialog's settings,
// making sure of the voting file, and the Qt message box behind the seam.

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <filesystem>
#include <memory>

#include "common/failure.h"
#include "qtsupport/secret_store.h"
#include "tests/case_name.h"
#include "tests/failure_number.h"
#include "window_fixture.h"
#include "windows/bar_meter.h"
#include "windows/control_array.h"
#include "windows/file_dialog.h"
#include "windows/qt_ui.h"

namespace tally::testing {
namespace {

// Builds each new element with a factory that copies element 0's text, parent and geometry, so a
// loaded label matches the template.
class ControlArrayTest : public ::testing::Test {
  protected:
    ControlArrayTest()
        : labels([](const QLabel& element0) {
              // The copy takes the template's parent, so the element count below can be read from
              // the parent's children.
              auto* copy = new QLabel(element0.text(), element0.parentWidget());
              copy->setGeometry(element0.geometry());
              return copy;
          }) {
        // Element 0 is the template and must be set before any Load.
        auto* element0 = new QLabel("template", &parent);
        element0->setGeometry(10, 20, 30, 40);
        labels.SetTemplate(element0);
    }
    QWidget parent;
    ControlArray<QLabel> labels;
};

TEST_F(ControlArrayTest, ALoadedElementIsAHiddenCopyAndUnloadingDestroysIt) {
    QLabel* copy = labels.Load(3);
    EXPECT_TRUE(copy->isHidden());
    EXPECT_EQ(copy->text(), "template");
    EXPECT_EQ(copy->geometry(), QRect(10, 20, 30, 40));
    // Calling the array with an index returns that element. HighestIndex is 3 although indices 1
    // and 2 were never loaded.
    EXPECT_EQ(labels(3), copy);
    EXPECT_EQ(labels.HighestIndex(), 3);
    labels.Unload(3);
    EXPECT_FALSE(labels.Exists(3));
    // After Unload, only the template is left among the parent's labels.
    EXPECT_EQ(parent.findChildren<QLabel*>().size(), 1);
}

struct ArrayFailureCase : NamedCase {
    std::function<void(ControlArray<QLabel>&)> action;
    Failure failure;
};

class ControlArrayFailureTest : public ControlArrayTest,
                                public ::testing::WithParamInterface<ArrayFailureCase> {};

// Every case starts with index 1 loaded, so 1 is taken and 2 is missing. FailureNumber runs the
// action and returns the failure that was raised.
TEST_P(ControlArrayFailureTest, FailsWithItsNumber) {
    labels.Load(1);
    EXPECT_EQ(FailureNumber([&] { GetParam().action(labels); }), GetParam().failure);
}

// A second Unload of the same index fails just as a never-loaded index does. Index 0 is refused as
// the template.
INSTANTIATE_TEST_SUITE_P(
    Elements, ControlArrayFailureTest,
    ::testing::Values(ArrayFailureCase{"ReachingAMissingElement", [](auto& a) { a(2); },
                                       Failure::ControlArrayMissing},
                      ArrayFailureCase{"UnloadingAMissingElement", [](auto& a) { a.Unload(2); },
                                       Failure::ControlArrayMissing},
                      ArrayFailureCase{"UnloadingTwice", [](auto& a) { a.Unload(1), a.Unload(1); },
                                       Failure::ControlArrayMissing},
                      ArrayFailureCase{"LoadingATakenIndex", [](auto& a) { a.Load(1); },
                                       Failure::ObjectAlreadyLoaded},
                      ArrayFailureCase{"UnloadingTheTemplate", [](auto& a) { a.Unload(0); },
                                       Failure::CannotUnloadTemplate}),
    CaseName());

// The filled width is the well's width times the level over 100, for example 200 × 67 / 100 = 134.
TEST(BarMeterTest, FillsInProportionToItsLevelWithinTheWell) {
    EXPECT_EQ(BarMeter::FilledWidth(200, 0), 0);
    EXPECT_EQ(BarMeter::FilledWidth(200, 67), 134);
    EXPECT_EQ(BarMeter::FilledWidth(200, 100), 200);

    BarMeter meter;
    meter.setGeometry(0, 0, 100, 20);
    meter.SetLevel(50);
    const QImage image = meter.grab().toImage();
    // At level 50 in a 100-pixel well, a point in the left half differs from the right half, while
    // two points in the right half match.
    EXPECT_NE(image.pixelColor(25, 10), image.pixelColor(75, 10));
    EXPECT_EQ(image.pixelColor(75, 10), image.pixelColor(90, 10));
}

TEST(FileDialogTest, SplitsTheFilterIntoNamedPatterns) {
    using Entries = std::vector<std::pair<std::string, std::string>>;
    // Entries pair names with patterns. A trailing name with no pattern, such as "Odd", is
    // dropped. DefaultSuffix strips a leading "*." or ".".
    EXPECT_EQ(SplitFilter("Text Files|*.txt|All Files|*.*"),
              (Entries{{"Text Files", "*.txt"}, {"All Files", "*.*"}}));
    EXPECT_EQ(SplitFilter("Text Files|*.txt|Odd"), (Entries{{"Text Files", "*.txt"}}));
    EXPECT_EQ(SplitFilter(""), Entries{});
    EXPECT_EQ(DefaultSuffix("*.txt"), "txt");
    EXPECT_EQ(DefaultSuffix(".ini"), "ini");
    EXPECT_EQ(DefaultSuffix(""), "");
}

// The Qt file dialog behind the seam, answered from inside its own loop.
class QtFileDialogTest : public WindowTest {
  protected:
    // Runs act on the file dialog once it is open.
    static void OnDialog(std::function<void(QFileDialog&)> act) {
        // ShowOpen blocks in the dialog's own loop, so a zero-delay timer is used to reach the
        // dialog from inside that loop. It acts on the first visible QFileDialog it finds among
        // the top-level windows.
        QTimer::singleShot(0, [act] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QFileDialog*>(window);
                if (dialog != nullptr && dialog->isVisible()) {
                    act(*dialog);
                    return;
                }
            }
            ADD_FAILURE() << "no file dialog open";
        });
    }
    OpenFileRequest Request() const {
        // Asks to confirm creating a new file and to hide the read-only option. It gives the
        // title, the filter and the default extension, with the last field empty.
        return {kDialogCreatePrompt | kDialogHideReadOnly, "Open Voting File",
                "Text Files|*.txt|All Files|*.*", "*.txt", ""};
    }
};

TEST_F(QtFileDialogTest, ShowsTheRequestedTitleFiltersAndExtension) {
    QtFileDialogUi seam(ui);
    QString title;
    QStringList filters;
    QString suffix;
    OnDialog([&](QFileDialog& shown) {
        title = shown.windowTitle();
        filters = shown.nameFilters();
        suffix = shown.defaultSuffix();
        shown.reject();
    });
    EXPECT_EQ(seam.ShowOpen(Request()), std::nullopt);
    EXPECT_EQ(title, "Open Voting File");
    // Qt shows each filter as "name (pattern)", and "*.*" appears as "*".
    EXPECT_EQ(filters, (QStringList{"Text Files (*.txt)", "All Files (*)"}));
    EXPECT_EQ(suffix, "txt");
}

// The flow is: "fresh" is chosen, a Yes/No box asks about creating it, No reopens the dialog, the
// same name is chosen again, Yes ends the loop, and the default suffix gives "fresh.txt".
TEST_F(QtFileDialogTest, ANewNameIsConfirmedFirstAndNoReturnsToTheDialog) {
    QtFileDialogUi seam(ui);
    const QString typed = QString::fromStdString(PathIn("fresh"));
    int openings = 0;
    std::function<void(QFileDialog&)> chooseNewName = [&](QFileDialog& shown) {
        ++openings;
        shown.selectFile(typed);
        static_cast<QDialog&>(shown).accept();
    };
    OnDialog(chooseNewName);
    // No to the first prompt: the dialog comes back and the same name is chosen again.
    ui.answers = {BoxAnswer::No, BoxAnswer::Yes};
    // This runs for every box, but re-arms the dialog handler only for the first box, whose No
    // reopens the dialog.
    ui.onShow = [&](const MessageBoxRequest&) {
        if (ui.boxes.size() == 1) {
            OnDialog(chooseNewName);
        }
    };
    EXPECT_EQ(seam.ShowOpen(Request()), std::optional<std::string>(PathIn("fresh.txt")));
    EXPECT_EQ(openings, 2);
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(ui.boxes[0].buttons, BoxButtons::YesNo);
    EXPECT_NE(ui.boxes[0].text.find(PathIn("fresh.txt")), std::string::npos);
    // The dialog creates nothing itself.
    EXPECT_FALSE(std::filesystem::exists(PathIn("fresh.txt")));
}

TEST_F(QtFileDialogTest, AnExistingFileIsTakenWithoutAQuestion) {
    WriteRaw(PathIn("votes.txt"), "");
    QtFileDialogUi seam(ui);
    OnDialog([&](QFileDialog& shown) {
        shown.selectFile(QString::fromStdString(PathIn("votes.txt")));
        static_cast<QDialog&>(shown).accept();
    });
    EXPECT_EQ(seam.ShowOpen(Request()), std::optional<std::string>(PathIn("votes.txt")));
    EXPECT_TRUE(ui.boxes.empty());
}

// The Qt form of the seam: the box as the operator sees it, answered from inside its loop.
TEST(QtUiTest, ShowsTheRequestedBoxAndReturnsTheAnswer) {
    QtUi ui;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    // Fires inside the message box's modal loop, where the active modal widget is the box itself.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->buttons().size();
        // Clicking No ends the box's loop, so MsgBox returns No.
        box->button(QMessageBox::No)->click();
    });
    const BoxAnswer answer =
        ui.MsgBox("line one\rline two", BoxIcon::Information, "Confirm", BoxButtons::YesNo);
    EXPECT_EQ(answer, BoxAnswer::No);
    EXPECT_EQ(title, "Confirm");
    EXPECT_EQ(text, "line one\nline two");
    EXPECT_EQ(icon, QMessageBox::Information);
    EXPECT_EQ(buttons, 2);
}

// Without a session bus the program tells the bus library there is none, so that nothing is
// launched that would outlive it; a bus that is there is left alone. The secret store then keeps
// nothing, at once.
struct BusCase : NamedCase {
    const char* address;  // nullptr: none given
    bool busSocket;       // the per-user bus socket stands in XDG_RUNTIME_DIR
    const char* after;    // the address afterwards (nullptr: still none)
};

// Saves both environment variables in SetUp and restores them in TearDown, so no case leaks into
// another. The flags tell unset apart from empty, because qgetenv returns an empty array for both.
class NoBusTest : public TempFolder, public ::testing::WithParamInterface<BusCase> {
  protected:
    void SetUp() override {
        TempFolder::SetUp();
        m_address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        m_hadAddress = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
        m_runtime = qgetenv("XDG_RUNTIME_DIR");
        m_hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    }
    void TearDown() override {
        if (m_hadAddress)
            qputenv("DBUS_SESSION_BUS_ADDRESS", m_address);
        else
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        if (m_hadRuntime)
            qputenv("XDG_RUNTIME_DIR", m_runtime);
        else
            qunsetenv("XDG_RUNTIME_DIR");
        TempFolder::TearDown();
    }

  private:
    QByteArray m_address, m_runtime;
    bool m_hadAddress = false, m_hadRuntime = false;
};

TEST_P(NoBusTest, OnlyWhereNoneRuns) {
    const BusCase& c = GetParam();
    if (c.address)
        qputenv("DBUS_SESSION_BUS_ADDRESS", c.address);
    else
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // Points the runtime folder at the temporary folder, so busSocket alone decides whether a file
    // named "bus" exists there.
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(Path("")));
    if (c.busSocket)
        WriteRaw(Path("bus"), "");
    LaunchNoBusWithoutASession();
    if (c.after) {
        EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS").toStdString(), c.after);
    } else {
        EXPECT_FALSE(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"));
    }
    // Only when the program has marked the bus as absent must the secret store refuse the write
    // and read back nothing.
    if (c.after && std::string(c.after) == kNoBusAddress) {
        KeychainSecretStore store(kSecretService);
        EXPECT_FALSE(store.Write("NoBusTest", "secret"));
        EXPECT_EQ(store.Read("NoBusTest"), std::nullopt);
    }
}

// With no address and no socket, the no-bus address is set. A given address, or one already
// marking no bus, is kept. A per-user socket leaves the variable unset.
const BusCase kBusCases[] = {
    {"NoneAtAll", nullptr, false, kNoBusAddress},
    {"AddressGiven", "unix:path=/run/user/1/bus", false, "unix:path=/run/user/1/bus"},
    {"PerUserSocket", nullptr, true, nullptr},
    {"SaidBefore", kNoBusAddress, false, kNoBusAddress},
};

INSTANTIATE_TEST_SUITE_P(Cases, NoBusTest, ::testing::ValuesIn(kBusCases), CaseName());

}  // namespace
}  // namespace tally::testing
