#include "windows/form3.h"

namespace tally {

Form3::Form3(PollRows& rows, QWidget* parent) : QDialog(parent), m_rows(rows) {}

}  // namespace tally
