// Helpers for tests that watch the host file: bytes whose value shows their
// position, and the host file's call log as short text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wmfslice_host/host_file.h"

namespace wmfs::test {

// Bytes that differ from their neighbours and from the bytes one window
// (2048) away, so that a byte from a wrong position shows.
inline uint8_t PatternAt(uint32_t position) {
    return static_cast<uint8_t>(position * 131 + (position >> 8) * 17 + 1);
}

inline std::vector<uint8_t> Pattern(uint32_t size) {
    std::vector<uint8_t> bytes(size);
    for (uint32_t i = 0; i < size; ++i)
        bytes[i] = PatternAt(i);
    return bytes;
}

// "tell 77", "seek 0", "read 2048 got 2048", "tell fails", "seek 8 fails", "read fails".
inline std::vector<std::string> Describe(const std::vector<host::FileCall> &log) {
    std::vector<std::string> out;
    for (const host::FileCall &call : log) {
        const bool failed = call.status != 0;
        switch (call.op) {
        case host::FileOp::Tell:
            out.push_back(failed ? "tell fails" : "tell " + std::to_string(call.result));
            break;
        case host::FileOp::Seek:
            out.push_back("seek " + std::to_string(call.argument) + (failed ? " fails" : ""));
            break;
        case host::FileOp::Read:
            out.push_back(failed ? "read fails"
                                 : "read " + std::to_string(call.argument) + " got " +
                                       std::to_string(call.result));
            break;
        }
    }
    return out;
}

} // namespace wmfs::test
