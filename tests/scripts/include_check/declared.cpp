// Links tally_common and includes one of its headers: must compile.
#include "common/text.h"

int DeclaredProbe() {
    return 0;
}
