#include "windows/form4.h"

namespace tally {

Form4::Form4(QWidget* parent) : QDialog(parent) {}

}  // namespace tally
