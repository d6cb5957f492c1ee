/*
 * Runs a metafile held in memory through a host session, slice by slice, and turns the recorded
 * host calls into short strings for tests to compare. Drive installs the requested extension
 * routines before the open, then reads until the recorder sees the end acknowledged or the slice
 * limit is reached. The resulting Picture keeps the calls in one flat list plus the index where
 * each slice began. The slice summaries cut that list at those indexes, and Summary formats each
 * call.
 */
#include "support/harness.h"

#include <array>
#include <cstdio>
#include <utility>

#include "wmfslice_host/names.h"

namespace wmfs::test {
namespace {

// The callback's arguments do not say which routine was called, so each id gets its own
// instantiation with the id compiled in.
template <int Id>
uint32_t WMFS_CALL ExtensionRoutine(uint32_t code, uint32_t size, const void *record,
                                    uint32_t user1, uint32_t user2) {
    // The recorder's address arrives in two halves: user1 0x89ABCDEF and user2 0x1234 give
    // 0x123489ABCDEF.
    const uintptr_t address =
        static_cast<uintptr_t>(user1) | static_cast<uintptr_t>(static_cast<uint64_t>(user2) << 32);
    // The args keep the whole size word, while only its low 16 bits count the record's bytes.
    return reinterpret_cast<host::Recorder *>(address)->Receive(Id, {code, size}, record,
                                                                size & 0xFFFF, user1, user2);
}

template <size_t... I>
constexpr std::array<void *, sizeof...(I)> Thunks(std::index_sequence<I...>) {
    // Entry 0 serves RTN_EXT_FIRST_ID and the ids follow in order, which is what lets
    // InstallExtensions index by id minus the first.
    return {reinterpret_cast<void *>(&ExtensionRoutine<RTN_EXT_FIRST_ID + static_cast<int>(I)>)...};
}

} // namespace

std::vector<int> AllExtensions() {
    std::vector<int> ids;
    for (int id = RTN_EXT_FIRST_ID; id <= RTN_EXT_LAST_ID; ++id)
        ids.push_back(id);
    return ids;
}

void InstallExtensions(host::Session &session, const std::vector<int> &ids) {
    // The table holds only function pointers and no session state, so one copy serves every
    // session.
    static const auto thunks = Thunks(std::make_index_sequence<RTN_EXT_COUNT>{});
    // An id indexes the table directly, so each must lie between RTN_EXT_FIRST_ID and
    // RTN_EXT_LAST_ID.
    for (int id : ids)
        session.api().SetSoRtn(static_cast<int16_t>(id), thunks[id - RTN_EXT_FIRST_ID],
                               session.instance());
}

Picture Drive(const std::vector<uint8_t> &bytes, const DriveOptions &options) {
    Picture picture;
    host::MemoryHostFile file(bytes);
    host::Session session(file.file());
    if (!session.ready())
        return picture;
    session.recorder().answer = options.answer;
    InstallExtensions(session, options.extensions);
    picture.openStatus = session.Open(options.fileType, &picture.info);
    if (picture.openStatus == WMFS_STATUS_OK) {
        session.Section();
        host::Recorder &recorder = session.recorder();
        // Cleared after the section call, so that only a slice read below can end the loop.
        recorder.endAcknowledged = false;
        while (picture.slices < options.maxSlices && !recorder.endAcknowledged) {
            // Taken before the read, so a slice that makes no calls still gets an entry, equal to
            // the next one's start.
            picture.sliceStarts.push_back(recorder.calls.size());
            session.Read();
            ++picture.slices;
        }
    }
    // Copied out because the recorder goes away with the session; after a failed open this still
    // holds whatever was recorded up to then.
    picture.calls = session.recorder().calls;
    return picture;
}

Picture Drive(const build::MetafileBuilder &builder, const DriveOptions &options) {
    return Drive(builder.Bytes(), options);
}

std::string Summary(const HostCall &call) {
    // Extension calls by number, so that tests read the same whatever the
    // tools call them.
    std::string text =
        call.id >= RTN_EXT_FIRST_ID ? "Ext" + std::to_string(call.id) : host::RoutineName(call.id);
    const bool coded = call.id == RTN_DRAW_GRAPHIC_OBJECT || call.id == RTN_SET_GRAPHIC_ATTRIBUTE ||
                       call.id == RTN_DRAW_TEXT_OBJECT || call.id == RTN_SET_TEXT_ATTRIBUTE;
    if (call.id >= RTN_EXT_FIRST_ID) {
        // The longest text, a full 32-bit code in eight digits, takes 13 bytes with its zero; code
        // 0x12 prints as 0x012.
        char code[16];
        std::snprintf(code, sizeof code, " 0x%03X ", call.code());
        text += code + std::to_string(call.size() & 0xFFFF);
    } else if (coded) {
        text +=
            " " + host::CodeName(call.id, call.code()) + " " + std::to_string(call.size() & 0xFFFF);
    } else if (call.id == RTN_NOTIFY_BREAK || call.id == RTN_DECLARE_EMBEDDED_DATA) {
        // The first argument is printed by name, so the numbers start at index 1.
        text += " " + host::CodeName(call.id, call.args[0]);
        for (size_t i = 1; i < call.args.size(); ++i)
            text += " " + std::to_string(call.args[i]);
    } else {
        for (uint32_t arg : call.args)
            text += " " + std::to_string(arg);
    }
    if (call.hasRecord) {
        text += " {";
        // An empty record also takes this branch and prints as {}.
        if (call.record.size() % 4 == 0) {
            for (size_t i = 0; i < call.record.size() / 4; ++i)
                text += (i ? "," : "") + std::to_string(call.field(i));
        } else {
            char hex[4];
            for (size_t i = 0; i < call.record.size(); ++i) {
                std::snprintf(hex, sizeof hex, "%s%02X", i ? " " : "", call.record[i]);
                text += hex;
            }
        }
        text += "}";
    }
    return text;
}

std::vector<std::string> Summaries(const std::vector<HostCall> &calls) {
    std::vector<std::string> out;
    out.reserve(calls.size());
    for (const HostCall &call : calls)
        out.push_back(Summary(call));
    return out;
}

std::vector<HostCall> Only(const std::vector<HostCall> &calls, int id) {
    std::vector<HostCall> out;
    for (const HostCall &call : calls)
        if (call.id == id)
            out.push_back(call);
    return out;
}

namespace {

std::vector<std::string> SlicedSummaries(const Picture &picture, bool withBreaks) {
    std::vector<std::string> out;
    for (size_t k = 0; k < picture.sliceStarts.size(); ++k) {
        const size_t begin = picture.sliceStarts[k];
        // With starts 5 and 9 and 12 calls in all, the slices cover 5 to 8 and 9 to 11; calls
        // before the first start belong to none.
        const size_t end =
            k + 1 < picture.sliceStarts.size() ? picture.sliceStarts[k + 1] : picture.calls.size();
        // Each slice opens with its attributes, ending with GA_BKMODE.
        size_t i = begin;
        // Stops just past the first GA_BKMODE, so one sent later by a record is kept. A slice
        // without any contributes nothing.
        while (i < end) {
            const HostCall &call = picture.calls[i++];
            if (call.id == RTN_SET_GRAPHIC_ATTRIBUTE && call.code() == GA_BKMODE)
                break;
        }
        for (; i < end; ++i)
            if (withBreaks || picture.calls[i].id != RTN_NOTIFY_BREAK)
                out.push_back(Summary(picture.calls[i]));
    }
    return out;
}

} // namespace

std::vector<std::string> DrawingSummaries(const Picture &picture) {
    return SlicedSummaries(picture, false);
}

std::vector<std::string> SliceSummaries(const Picture &picture) {
    return SlicedSummaries(picture, true);
}

} // namespace wmfs::test
