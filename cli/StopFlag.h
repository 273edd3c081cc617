// Ctrl-C (SIGINT) and SIGTERM as a request to stop the running command between two files, as the
// window's Abort button stops a run.
#pragma once

namespace cli {

// From now on the first SIGINT and the first SIGTERM only note the request; a second signal of
// the same kind ends the program at once, as it would have without this.
void CatchStopSignals();

// The signal that asked to stop, 0 while none has.
int StopSignal();

}  // namespace cli
