// The check every entry point that takes an instance makes before it does
// anything: a host that passes a null instance or reader, or reads a stream
// it has not opened (or has closed), gets the entry point's "nothing done"
// answer and no other effect. The entry point decides what that answer is.
#pragma once

#include "input/read_buffer.h"
#include "interface/instance.h"

namespace wmfs {

// What an entry point needs besides its instance; each includes the one
// before it.
enum class EntryNeeds {
    Instance,   // the instance alone
    Reader,     // and the host's reader
    OpenStream, // and a stream opened and not yet closed
};

// The instance when the call may go ahead, else null.
inline FilterInstance *CheckEntry(void *instance, const ReadBuffer *reader = nullptr,
                                  EntryNeeds needs = EntryNeeds::Instance) {
    auto *self = static_cast<FilterInstance *>(instance);
    if (self == nullptr)
        return nullptr;
    if (needs != EntryNeeds::Instance && reader == nullptr)
        return nullptr;
    if (needs == EntryNeeds::OpenStream && self->state.streamOpen == 0)
        return nullptr;
    return self;
}

} // namespace wmfs
