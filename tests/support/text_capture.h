// Helpers of the text and bitmap tests: record parameters written byte by
// byte, and a run of a metafile in which the text routine also keeps the
// bytes that follow a string in the filter's buffer (the padding byte and
// the terminating zero, which the size argument leaves out).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/harness.h"

namespace wmfs::test {

// Little-endian parameter bytes of a record, for records whose fields the
// builder's own methods would write consistently (a count that disagrees
// with the string, a chosen padding byte).
struct Params {
    std::vector<uint8_t> bytes;

    Params &U16(int32_t value) {
        bytes.push_back(static_cast<uint8_t>(value));
        bytes.push_back(static_cast<uint8_t>(value >> 8));
        return *this;
    }
    Params &U32(uint32_t value) {
        U16(static_cast<int32_t>(value & 0xFFFF));
        return U16(static_cast<int32_t>(value >> 16));
    }
    Params &Str(std::string_view text) {
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    Params &Append(const std::vector<uint8_t> &more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
};

// Names parameterised cases by their label field.
struct ByLabel {
    template <typename P> std::string operator()(const ::testing::TestParamInfo<P> &param) const {
        return param.param.label;
    }
};

// Overwrites a little-endian 32-bit field in place.
inline void Patch32(std::vector<uint8_t> &bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// The header length of GO_TEXT and GO_TEXTCP; 0 for any other code.
inline uint32_t TextHeaderBytes(uint32_t code) {
    return code == GO_TEXT ? sizeof(TextHeader) : code == GO_TEXTCP ? sizeof(TextCpHeader) : 0;
}

namespace detail {

inline host::Recorder *RecorderOf(uint32_t user1, uint32_t user2) {
    const uint64_t address = static_cast<uint64_t>(user1) | (static_cast<uint64_t>(user2) << 32);
    return reinterpret_cast<host::Recorder *>(static_cast<uintptr_t>(address));
}

// DrawTextObject that keeps, for a text at a point or at the current
// position, the header, the characters and the two bytes after them.
inline uint32_t WMFS_CALL DrawTextKeepingTail(uint32_t code, uint32_t size, const void *record,
                                              uint32_t user1, uint32_t user2) {
    size_t keep = size & 0xFFFF;
    const uint32_t header = TextHeaderBytes(code & 0xFFFF);
    if (record != nullptr && header != 0) {
        int32_t count = 0;
        std::memcpy(&count, static_cast<const uint8_t *>(record) + header - 4, 4);
        keep = header + static_cast<size_t>(std::max(count, 0)) + 2;
    }
    return RecorderOf(user1, user2)
        ->Receive(RTN_DRAW_TEXT_OBJECT, {code, size}, record, keep, user1, user2);
}

} // namespace detail

struct TailRun {
    uint16_t openStatus = 0;
    std::vector<HostCall> calls;
};

// Open, section, slices to the end (one drawing record per slice), close;
// prepare may adjust the session (the recorder's replies) before the open.
inline TailRun RunKeepingTails(const std::vector<uint8_t> &file,
                               const std::function<void(host::Session &)> &prepare = {}) {
    TailRun run;
    host::MemoryHostFile hostFile(file);
    host::Session session(hostFile.file());
    if (!session.ready())
        return run;
    session.api().SetSoRtn(RTN_DRAW_TEXT_OBJECT,
                           reinterpret_cast<void *>(&detail::DrawTextKeepingTail),
                           session.instance());
    if (prepare)
        prepare(session);
    run.openStatus = session.Open(FILE_TYPE_WORD_METAFILE);
    if (run.openStatus == WMFS_STATUS_OK) {
        session.Section();
        session.ReadToEnd(10000);
    }
    run.calls = session.recorder().calls;
    return run;
}

// The bytes of a text record as kept by RunKeepingTails, from its start.
inline std::vector<uint8_t> Head(const HostCall &call, size_t bytes) {
    const size_t n = std::min(bytes, call.record.size());
    return {call.record.begin(), call.record.begin() + static_cast<std::ptrdiff_t>(n)};
}

// Little-endian 32-bit fields followed by raw bytes, as a record is laid out.
inline std::vector<uint8_t> Layout(std::initializer_list<int32_t> fields,
                                   std::string_view tail = {}) {
    std::vector<uint8_t> out;
    for (int32_t field : fields)
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(field) >> (8 * i)));
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

} // namespace wmfs::test
