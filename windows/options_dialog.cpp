#include "windows/options_dialog.h"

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

#include "bot/bot.h"
#include "common/failure.h"
#include "common/guard.h"
#include "common/numbers.h"
#include "common/ui.h"
#include "poll/poll_state.h"
#include "qtsupport/twips.h"

namespace tally {
namespace {

constexpr const char* kCaption = "Options";
constexpr int kClientWidth = 5715;
constexpr int kClientHeight = 2550;

constexpr const char* kWelcomeCheckCaption = "Enable &welcome message";
constexpr const char* kHintText = "Use %p for the person's name and %q for the poll question.";
constexpr const char* kOkCaption = "&OK";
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

OptionsDialog::OptionsDialog(Bot& bot, QWidget* parent) : QDialog(parent), m_bot(bot) {
    setWindowTitle(QString::fromLatin1(kCaption));
    setWindowFlags(kTitleOnlyDialogFlags);
    setFixedSize(Px(kClientWidth), Px(kClientHeight));

    m_welcomeCheck = new QCheckBox(QString::fromLatin1(kWelcomeCheckCaption), this);
    m_welcomeCheck->setFont(ArialFont(kButtonPoints));
    // The measure was made for a narrower system font; the caption must not be cut, and the
    // template box below leaves room to the right.
    QRect check1 = TwipsRect(60, 0, 2175, 315);
    check1.setWidth(std::max(check1.width(), m_welcomeCheck->sizeHint().width()));
    m_welcomeCheck->setGeometry(check1);

    m_template = new QPlainTextEdit(this);
    m_template->setGeometry(TwipsRect(60, 300, 4395, 1695));
    m_template->setFont(ArialFont(kTextPoints));
    m_template->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_template->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_template->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_template->setTabChangesFocus(true);
    m_template->setToolTip(QString::fromLatin1(kLineBreakTip));
    m_template->setEnabled(false);
    m_template->installEventFilter(this);

    m_hint = new QLabel(QString::fromLatin1(kHintText), this);
    m_hint->setGeometry(TwipsRect(60, 2040, 4395, 555));
    m_hint->setFont(ArialFont(kTextPoints, /*bold=*/true));
    m_hint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_hint->setWordWrap(true);
    m_hint->setToolTip(QString::fromLatin1(kLineBreakTip));

    m_ok = NewButton(this, kOkCaption, TwipsRect(4620, 60, 1035, 375));
    m_ok->setDefault(true);

    setTabOrder(m_welcomeCheck, m_template);
    setTabOrder(m_template, m_ok);

    connect(m_welcomeCheck, &QCheckBox::stateChanged, this,
            GuardedSlot(m_bot.OperatorUi(), [this] { ApplyEnableRule(); }));
    // The greyed state only shows a hand-edited value; the operator's clicks give 0 or 1.
    connect(m_welcomeCheck, &QCheckBox::clicked, this,
            [this] { m_welcomeCheck->setTristate(false); });
    connect(m_ok, &QPushButton::clicked, this, GuardedSlot(m_bot.OperatorUi(), [this] { Save(); }));

    Load();
}

void OptionsDialog::Load() {
    const PollState& poll = m_bot.Poll();
    m_loadedText = poll.welcomeText == kIniNotFound ? std::string() : poll.welcomeText;
    m_template->setPlainText(DisplayText(m_loadedText));
    m_template->document()->setModified(false);

    m_loadedEnabled = poll.welcomeEnabled;
    if (m_loadedEnabled == kUnchecked || m_loadedEnabled == kChecked) {
        m_welcomeCheck->setCheckState(m_loadedEnabled == kChecked ? Qt::Checked : Qt::Unchecked);
    } else {
        m_welcomeCheck->setTristate(true);
        m_welcomeCheck->setCheckState(Qt::PartiallyChecked);
    }
    ApplyEnableRule();
}

void OptionsDialog::ApplyEnableRule() {
    // The greyed state leaves the template as it is; disabling keeps the text.
    switch (m_welcomeCheck->checkState()) {
        case Qt::Unchecked:
            m_template->setEnabled(false);
            break;
        case Qt::Checked:
            m_template->setEnabled(true);
            break;
        case Qt::PartiallyChecked:
            break;
    }
}

int16_t OptionsDialog::CheckValue() const {
    switch (m_welcomeCheck->checkState()) {
        case Qt::Unchecked:
            return kUnchecked;
        case Qt::Checked:
            return kChecked;
        case Qt::PartiallyChecked:
            break;
    }
    return m_loadedEnabled;
}

std::string OptionsDialog::TemplateText() const {
    if (!m_template->document()->isModified()) {
        return m_loadedText;
    }
    // The raw text keeps every character as typed (no-break spaces included); only the block
    // and line separators become line feeds.
    QString text = m_template->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text.toStdString();
}

void OptionsDialog::Save() {
    try {
        // A failed write leaves file and memory as they were, and the greeting of the next
        // arrival unchanged.
        m_bot.SetWelcomeMessage(CheckValue(), TemplateText());
    } catch (const std::exception& error) {
        m_bot.OperatorUi().MsgBox(DescriptionOf(error));
        return;
    }
    accept();
}

bool OptionsDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_template && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
            if (mods == Qt::ControlModifier || mods == Qt::ShiftModifier) {
                m_template->insertPlainText(QStringLiteral("\n"));
            } else if (mods == Qt::NoModifier) {
                m_ok->click();
            }
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace tally
