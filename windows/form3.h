#pragma once
// The choices editor: the operator edits the poll's question and its numbered choices while the
// bot runs. Opened modal from the poll window's Setup -> Choices.

#include <QDialog>

#include "windows/poll_rows.h"

namespace tally {

class Form3 : public QDialog {
    Q_OBJECT

public:
    explicit Form3(PollRows& rows, QWidget* parent = nullptr);

private:
    PollRows& m_rows;
};

}  // namespace tally
