#pragma once
// A folder of its own and one INI component that keeps what it parsed, as the program keeps one
// for its voting file.

#include "settings/ini.h"
#include "tests/support/temp_folder.h"

namespace tally {

class IniFolder : public TempFolder {
  protected:
    IniFiles ini;
};

}  // namespace tally
