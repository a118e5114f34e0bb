#pragma once
// The options dialog: switches the welcome whisper on or off and edits its template. Opened modal
// from the poll window's Setup -> Options.

#include <QDialog>

namespace tally {

class Form4 : public QDialog {
    Q_OBJECT

public:
    explicit Form4(QWidget* parent = nullptr);
};

}  // namespace tally
