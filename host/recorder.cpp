/*
 * Receives a filter's callbacks and records them. Install registers one static routine per id
 * through the filter's API; each routine packs its arguments, and a copy of its record if it has
 * one, into a call to Recorder::Receive. The routines belong to no object, so they find the
 * recorder through the two user words that Install sets and the filter passes back. Those words
 * hold a raw address: the recorder must neither move nor die while the filter can still call.
 * Receive also answers break notices, and notes when the end was acknowledged.
 */
#include "wmfslice_host/recorder.h"

#include <cstring>
#include <utility>

namespace wmfs::host {

// Reads the index-th 32-bit value of the copied record, or 0 where the record is too short: index
// 2 needs at least 12 bytes. memcpy avoids relying on the buffer's alignment.
int32_t HostCall::field(size_t index) const {
    int32_t value = 0;
    if ((index + 1) * 4 <= record.size())
        std::memcpy(&value, record.data() + index * 4, 4);
    return value;
}

BreakAnswer AnswerEveryRecord() {
    return [](uint32_t, size_t) -> uint16_t { return 1; };
}

// Other notices get 0. The 1 for BREAK_END is what makes Receive set endAcknowledged.
BreakAnswer AnswerAtEndOnly() {
    return [](uint32_t code, size_t) -> uint16_t { return code == BREAK_END ? 1 : 0; };
}

namespace {

// The recorder's address travels in the two 32-bit user words.
Recorder *FromUserWords(uint32_t user1, uint32_t user2) {
    // user2 is widened to 64 bits before the shift, which would be undefined on a 32-bit type;
    // where pointers have 32 bits the outer cast drops the upper half again. Address
    // 0x00007F1234567890 travels as 0x34567890 and 0x00007F12.
    const uintptr_t address = static_cast<uintptr_t>(user1) |
                              (static_cast<uintptr_t>(static_cast<uint64_t>(user2) << 32));
    return reinterpret_cast<Recorder *>(address);
}

using W = uint32_t;

uint32_t Send(int id, std::vector<uint32_t> args, const void *record, size_t bytes, W u1, W u2) {
    return FromUserWords(u1, u2)->Receive(id, std::move(args), record, bytes, u1, u2);
}

// One routine per id, with the signature the filter calls it with.
template <int Id> struct Routine {
    // The default shape is four words and then the user words. An id called with another shape
    // needs a specialisation: InstallAll casts the routine to void *, so the compiler cannot
    // notice a mismatch, and the user words would be taken from the wrong arguments.
    static W WMFS_CALL Fn(W a, W b, W c, W d, W u1, W u2) {
        return Send(Id, {a, b, c, d}, nullptr, 0, u1, u2);
    }
};
template <> struct Routine<RTN_NOTIFY_BREAK> {
    static W WMFS_CALL Fn(W code, W zero, W u1, W u2) {
        return Send(RTN_NOTIFY_BREAK, {code, zero}, nullptr, 0, u1, u2);
    }
};
template <> struct Routine<RTN_START_SECTION> {
    static W WMFS_CALL Fn(W kind, W a, W b, W u1, W u2) {
        return Send(RTN_START_SECTION, {kind, a, b}, nullptr, 0, u1, u2);
    }
};
template <int Id> struct NoArgs {
    static W WMFS_CALL Fn(W u1, W u2) { return Send(Id, {}, nullptr, 0, u1, u2); }
};
template <> struct Routine<RTN_START_PALETTE> : NoArgs<RTN_START_PALETTE> {};
template <> struct Routine<RTN_END_PALETTE> : NoArgs<RTN_END_PALETTE> {};
template <> struct Routine<RTN_PALETTE_ENTRY> {
    static W WMFS_CALL Fn(W r, W g, W b, W u1, W u2) {
        return Send(RTN_PALETTE_ENTRY, {r, g, b}, nullptr, 0, u1, u2);
    }
};
// For routines that get a bare pointer: the length to copy is fixed by the id, not sent by the
// filter.
template <int Id, size_t Bytes> struct WithRecord {
    static W WMFS_CALL Fn(const void *record, W u1, W u2) {
        return Send(Id, {}, record, Bytes, u1, u2);
    }
};
template <> struct Routine<RTN_SET_PICTURE_HEADER> : WithRecord<RTN_SET_PICTURE_HEADER, 48> {};
template <>
struct Routine<RTN_DESCRIBE_EMBEDDED_PICTURE> : WithRecord<RTN_DESCRIBE_EMBEDDED_PICTURE, 144> {};
// A transform list holds its three slots whatever its size argument says.
constexpr size_t CodedRecordBytes(int id, W code, W size) {
    // Only the low 16 bits of code and size count, so a size of 0x00010008 means 8 bytes.
    if (id == RTN_SET_GRAPHIC_ATTRIBUTE && (code & 0xFFFF) == GA_TRANSFORMS)
        return sizeof(TransformList);
    return size & 0xFFFF;
}
// The arguments keep code and size as they came; only the number of bytes copied is adjusted.
template <int Id> struct Coded {
    static W WMFS_CALL Fn(W code, W size, const void *record, W u1, W u2) {
        return Send(Id, {code, size}, record, CodedRecordBytes(Id, code, size), u1, u2);
    }
};
template <> struct Routine<RTN_DRAW_GRAPHIC_OBJECT> : Coded<RTN_DRAW_GRAPHIC_OBJECT> {};
template <> struct Routine<RTN_SET_GRAPHIC_ATTRIBUTE> : Coded<RTN_SET_GRAPHIC_ATTRIBUTE> {};
template <> struct Routine<RTN_DRAW_TEXT_OBJECT> : Coded<RTN_DRAW_TEXT_OBJECT> {};
template <> struct Routine<RTN_SET_TEXT_ATTRIBUTE> : Coded<RTN_SET_TEXT_ATTRIBUTE> {};
template <> struct Routine<RTN_BEGIN_EMBEDDED_OBJECT> {
    static W WMFS_CALL Fn(W kind, W index, W zero, W u1, W u2) {
        return Send(RTN_BEGIN_EMBEDDED_OBJECT, {kind, index, zero}, nullptr, 0, u1, u2);
    }
};
template <> struct Routine<RTN_END_EMBEDDED_OBJECT> {
    static W WMFS_CALL Fn(W kind, W index, W u1, W u2) {
        return Send(RTN_END_EMBEDDED_OBJECT, {kind, index}, nullptr, 0, u1, u2);
    }
};
template <> struct Routine<RTN_PLACE_EMBEDDED_OBJECT> {
    static W WMFS_CALL Fn(W zero, W index, const void *record, W u1, W u2) {
        return Send(RTN_PLACE_EMBEDDED_OBJECT, {zero, index}, record, 188, u1, u2);
    }
};
template <> struct Routine<RTN_START_EMBEDDED_DATA> {
    static W WMFS_CALL Fn(void *area, W u1, W u2) {
        Recorder *self = FromUserWords(u1, u2);
        // The area is recorded before the reply overwrites it, so the call shows what the filter
        // passed in. The reply is read after Receive, so an onCall handler can still change it.
        const W result = self->Receive(RTN_START_EMBEDDED_DATA, {}, area, 12, u1, u2);
        if (area != nullptr)
            std::memcpy(area, self->embeddedDataReply.data(), 12);
        return result;
    }
};
template <> struct Routine<RTN_DECLARE_EMBEDDED_DATA> {
    static W WMFS_CALL Fn(W tag, W size, W v1, W v2, W u1, W u2) {
        return Send(RTN_DECLARE_EMBEDDED_DATA, {tag, size, v1, v2}, nullptr, 0, u1, u2);
    }
};

template <size_t... I>
void InstallAll(void *instance, const FilterApi &api, std::index_sequence<I...>) {
    (api.SetSoRtn(static_cast<int16_t>(I + 1),
                  reinterpret_cast<void *>(&Routine<static_cast<int>(I + 1)>::Fn), instance),
     ...);
}

// Every extension routine is a coded one.
template <size_t... I>
void InstallExtensionsOf(void *instance, const FilterApi &api, ExtensionSet extensions,
                         std::index_sequence<I...>) {
    // A routine is compiled for each extension id, but only those in the set are registered.
    auto install = [&](int id, void *routine) {
        if (extensions & Extension(id))
            api.SetSoRtn(static_cast<int16_t>(id), routine, instance);
    };
    (install(RTN_EXT_FIRST_ID + static_cast<int>(I),
             reinterpret_cast<void *>(&Coded<RTN_EXT_FIRST_ID + static_cast<int>(I)>::Fn)),
     ...);
}

} // namespace

// Must run before the filter makes its first call, since the routines have no recorder until
// SetUser has stored the address.
void Recorder::Install(void *instance, const FilterApi &api, ExtensionSet extensions) {
    InstallAll(instance, api, std::make_index_sequence<RTN_LAST_ID>{});
    InstallExtensions(instance, api, extensions);
    const auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this));
    api.SetUser(static_cast<uint32_t>(address), static_cast<uint32_t>(address >> 32), instance);
}

// Leaves the user words alone, so used by itself it relies on an earlier Install.
void Recorder::InstallExtensions(void *instance, const FilterApi &api, ExtensionSet extensions) {
    InstallExtensionsOf(instance, api, extensions, std::make_index_sequence<RTN_EXT_COUNT>{});
}

// Common end of all routines; its result goes back to the filter, and is 0 for every id except
// RTN_NOTIFY_BREAK.
uint32_t Recorder::Receive(int id, std::vector<uint32_t> args, const void *record,
                           size_t recordBytes, uint32_t user1, uint32_t user2) {
    ++callCount;
    HostCall call;
    call.id = id;
    call.args = std::move(args);
    call.userWord1 = user1;
    call.userWord2 = user2;
    // The bytes are copied so that the call stays valid after the filter reuses its memory.
    // hasRecord tells a null pointer from a record of no bytes.
    if (record != nullptr) {
        call.hasRecord = true;
        const auto *bytes = static_cast<const uint8_t *>(record);
        call.record.assign(bytes, bytes + recordBytes);
    }
    uint32_t result = 0;
    if (id == RTN_NOTIFY_BREAK) {
        // args has been moved from by now, so the code is read from call. The answer gets the
        // number of earlier notices, 0 for the first; with no answer set, each notice is
        // acknowledged.
        const uint32_t code = call.args[0];
        result = answer ? answer(code, notices) : 1;
        ++notices;
        if (code == BREAK_END)
            endAcknowledged = (result & 0xFFFF) != 0;
    }
    // Runs before the call is moved into calls, so the handler sees it whole.
    if (onCall)
        onCall(call);
    if (keepCalls)
        calls.push_back(std::move(call));
    return result;
}

} // namespace wmfs::host
