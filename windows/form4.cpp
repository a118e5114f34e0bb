#include "windows/form4.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include "common/failure.h"
#include "common/numbers.h"
#include "common/ui.h"
#include "poll/poll_state.h"
#include "poll/voting_file.h"
#include "settings/ini.h"
#include "windows/twips.h"

namespace tally {
namespace {

constexpr const char* kCaption = "Options";
constexpr int kClientWidth = 5715;
constexpr int kClientHeight = 2550;

constexpr const char* kCheck1Caption = "Enable &welcome message";
constexpr const char* kLabel1Caption = "Use %p for the person's name and %q for the poll question.";
constexpr const char* kCommand3Caption = "&OK";
// Enter means OK, so a line break in the template needs a modifier.
constexpr const char* kLineBreakTip =
    "Enter stores the settings (OK). Press Ctrl+Enter to start a new line in the message.";

constexpr int16_t kUnchecked = 0;
constexpr int16_t kChecked = 1;

// The editor keeps lines as blocks; the template keeps them as line feeds.
QString DisplayText(const std::string& text) {
    QString shown = QString::fromStdString(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

}  // namespace

Form4::Form4(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromLatin1(kCaption));
    setWindowFlags(kTitleOnlyDialogFlags);
    setFixedSize(Px(kClientWidth), Px(kClientHeight));

    m_check1 = new QCheckBox(QString::fromLatin1(kCheck1Caption), this);
    m_check1->setFont(ArialFont(kButtonPoints));
    // The measure was made for a narrower system font; the caption must not be cut, and the
    // template box below leaves room to the right.
    QRect check1 = TwipsRect(60, 0, 2175, 315);
    check1.setWidth(std::max(check1.width(), m_check1->sizeHint().width()));
    m_check1->setGeometry(check1);

    m_text1 = new QPlainTextEdit(this);
    m_text1->setGeometry(TwipsRect(60, 300, 4395, 1695));
    m_text1->setFont(ArialFont(kTextPoints));
    m_text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_text1->setTabChangesFocus(true);
    m_text1->setToolTip(QString::fromLatin1(kLineBreakTip));
    m_text1->setEnabled(false);
    m_text1->installEventFilter(this);

    m_label1 = new QLabel(QString::fromLatin1(kLabel1Caption), this);
    m_label1->setGeometry(TwipsRect(60, 2040, 4395, 555));
    m_label1->setFont(ArialFont(kTextPoints, /*bold=*/true));
    m_label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_label1->setWordWrap(true);
    m_label1->setToolTip(QString::fromLatin1(kLineBreakTip));

    m_command3 = NewButton(this, kCommand3Caption, TwipsRect(4620, 60, 1035, 375));
    m_command3->setDefault(true);

    setTabOrder(m_check1, m_text1);
    setTabOrder(m_text1, m_command3);

    connect(m_check1, &QCheckBox::stateChanged, this, &Form4::ApplyEnableRule);
    // The greyed state only shows a hand-edited value; the operator's clicks give 0 or 1.
    connect(m_check1, &QCheckBox::clicked, this, [this] { m_check1->setTristate(false); });
    connect(m_command3, &QPushButton::clicked, this, &Form4::Save);

    Load();
}

void Form4::Load() {
    const PollState& poll = Poll();
    m_loadedText = poll.WelcomeText == kIniNotFound ? std::string() : poll.WelcomeText;
    m_text1->setPlainText(DisplayText(m_loadedText));
    m_text1->document()->setModified(false);

    m_loadedEnabled = poll.WelcomeEnabled;
    if (m_loadedEnabled == kUnchecked || m_loadedEnabled == kChecked) {
        m_check1->setCheckState(m_loadedEnabled == kChecked ? Qt::Checked : Qt::Unchecked);
    } else {
        m_check1->setTristate(true);
        m_check1->setCheckState(Qt::PartiallyChecked);
    }
    ApplyEnableRule();
}

void Form4::ApplyEnableRule() {
    // The greyed state leaves the template as it is; disabling keeps the text.
    switch (m_check1->checkState()) {
        case Qt::Unchecked:
            m_text1->setEnabled(false);
            break;
        case Qt::Checked:
            m_text1->setEnabled(true);
            break;
        case Qt::PartiallyChecked:
            break;
    }
}

int16_t Form4::CheckValue() const {
    switch (m_check1->checkState()) {
        case Qt::Unchecked:
            return kUnchecked;
        case Qt::Checked:
            return kChecked;
        case Qt::PartiallyChecked:
            break;
    }
    return m_loadedEnabled;
}

std::string Form4::TemplateText() const {
    if (!m_text1->document()->isModified()) {
        return m_loadedText;
    }
    // The raw text keeps every character as typed (no-break spaces included); only the block
    // and line separators become line feeds.
    QString text = m_text1->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text.toStdString();
}

void Form4::Save() {
    PollState& poll = Poll();
    const int16_t enabled = CheckValue();
    std::string text = TemplateText();
    try {
        // Both keys in one atomic write, and the record only after it: a failed write leaves
        // file and memory as they were, and the greeting of the next arrival unchanged.
        const std::vector<std::pair<std::string, std::string>> keys = {
            {std::string(kKeyWelcomeEnabled), DecimalText(enabled)},
            {std::string(kKeyWelcomeMessage), text}};
        IniReplaceSection(kSectionWelcome, keys, poll.ResultsFile);
    } catch (const std::exception& error) {  // a RuntimeError's what() is its description
        MsgBox(error.what());
        return;
    }
    poll.WelcomeEnabled = enabled;
    poll.WelcomeText = std::move(text);
    accept();
}

bool Form4::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_text1 && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
            if (mods == Qt::ControlModifier || mods == Qt::ShiftModifier) {
                m_text1->insertPlainText(QStringLiteral("\n"));
            } else if (mods == Qt::NoModifier) {
                m_command3->click();
            }
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Form4::reject() {
    // No Cancel: Escape and a close request leave the dialog open; only OK ends it.
}

}  // namespace tally
