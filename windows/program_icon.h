#pragma once
// The program's icon for its windows: a clipboard holding a poll's three bar meters, the same
// picture as the desktop entry's icon, drawn here so that no image plugin is needed.

#include <QIcon>

namespace tally {

QIcon ProgramIcon();

}  // namespace tally
