// The per-stream instance block: the stream state (interface/stream_state.h),
// the host's routines and user words, and the block's own handle.
#pragma once

#include <cstdint>

#include "interface/stream_state.h"
#include "platform/global_heap.h"
#include "wmfslice/wmfslice.h"

namespace wmfs {

struct FilterInstance {
    StreamState state;
    void *routines[RTN_SLOT_COUNT];
    uint32_t userWord1;
    uint32_t userWord2;
    GlobalHandle handle;
    // The opt-in extension routines, ids RTN_EXT_FIRST_ID on; after the
    // members above so that their layout stays as it was.
    void *extensionRoutines[RTN_EXT_COUNT];
};

} // namespace wmfs
