#pragma once

#include "interface/instance.h"

namespace wmfs {

// Releases what an open obtained (object table and work area); safe to call
// any number of times.
void ReleaseStreamBlocks(StreamState &state);

} // namespace wmfs
