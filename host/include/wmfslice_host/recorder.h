// A host that installs a routine for every id and keeps each call: the id,
// its arguments before the user words, and a copy of the record bytes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "wmfslice_host/filter_api.h"

namespace wmfs::host {

struct HostCall {
    int id = 0;
    std::vector<uint32_t> args; // before the two user words; record addresses excluded
    bool hasRecord = false;     // the call carried a record address (non-null)
    std::vector<uint8_t> record;
    uint32_t userWord1 = 0;
    uint32_t userWord2 = 0;

    // For the coded routines (38, 39, 93, 94, the extension routines): the
    // code and size.
    uint32_t code() const { return args.empty() ? 0 : args[0]; }
    uint32_t size() const { return args.size() < 2 ? 0 : args[1]; }
    // A little-endian 32-bit field of the record.
    int32_t field(size_t index) const;
    bool operator==(const HostCall &other) const = default;
};

// The answer to NotifyBreak(code), given how many notices came before.
using BreakAnswer = std::function<uint16_t(uint32_t code, size_t notices)>;

// 1 after every drawing record and at the end.
BreakAnswer AnswerEveryRecord();
// 0 after drawing records, 1 at the end: the whole picture in one slice.
BreakAnswer AnswerAtEndOnly();

// Which extension routines a recorder installs: bit i for the id
// RTN_EXT_FIRST_ID + i. None by default, so that a host that does not ask
// gets the calls of the contract alone.
using ExtensionSet = uint32_t;
inline constexpr ExtensionSet kNoExtensions = 0;
inline constexpr ExtensionSet kAllExtensions = (1u << RTN_EXT_COUNT) - 1;
constexpr ExtensionSet Extension(int id) { return 1u << (id - RTN_EXT_FIRST_ID); }

class Recorder {
public:
    // Installs every routine of the contract and the extension routines
    // asked for on the instance, and the user words that lead back here.
    void Install(void *instance, const FilterApi &api, ExtensionSet extensions = kNoExtensions);
    // Installs the extension routines asked for, beside what is installed.
    void InstallExtensions(void *instance, const FilterApi &api, ExtensionSet extensions);

    BreakAnswer answer = AnswerEveryRecord();
    bool keepCalls = true;
    // Called for every call after it is recorded (records valid during the call only).
    std::function<void(const HostCall &)> onCall;
    // The bytes written into the 12-byte area given to StartEmbeddedData.
    std::array<uint8_t, 12> embeddedDataReply{};

    std::vector<HostCall> calls;
    size_t notices = 0;           // NotifyBreak calls so far
    bool endAcknowledged = false; // the last BREAK_END was answered non-zero
    size_t callCount = 0;         // every routine call, kept or not

    // Handles a call arriving from the filter (used by the routine thunks).
    uint32_t Receive(int id, std::vector<uint32_t> args, const void *record, size_t recordBytes,
                     uint32_t user1, uint32_t user2);
};

} // namespace wmfs::host
