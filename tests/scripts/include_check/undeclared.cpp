// Links tally_common only and includes a header of tally_poll: must not compile.
#include "poll/poll_state.h"

int UndeclaredProbe() {
    return 0;
}
