// One stream over bytes in memory, driven call by call, for tests that need
// more control than Drive gives: the calls between slices, checkpoints, the
// host file's log and a look at the state behind the instance.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "interface/instance.h"
#include "support/harness.h"

namespace wmfs::test {

struct StreamSession {
    explicit StreamSession(std::vector<uint8_t> bytes) : file(std::move(bytes)) {}
    explicit StreamSession(const build::MetafileBuilder &builder,
                           build::Framing framing = build::Framing::Plain)
        : file(builder.Bytes(framing)) {}

    host::MemoryHostFile file;
    host::Session session{file.file()};

    host::Recorder &recorder() { return session.recorder(); }
    StreamState &state() { return static_cast<FilterInstance *>(session.instance())->state; }

    // Open and section, asserting that the open succeeded.
    void Start(uint16_t fileType = FILE_TYPE_WORD_METAFILE) {
        ASSERT_TRUE(session.ready());
        ASSERT_EQ(session.Open(fileType), WMFS_STATUS_OK);
        session.Section();
    }

    // The summaries of the calls one KyStreamRead makes.
    std::vector<std::string> Slice() {
        const size_t before = recorder().calls.size();
        session.Read();
        const auto &calls = recorder().calls;
        return Summaries(
            std::vector<HostCall>(calls.begin() + static_cast<long>(before), calls.end()));
    }

    // The reader's position as KyStreamTell records it in the save area.
    uint32_t Tell() {
        const host::Checkpoint at = session.Save();
        uint32_t position = 0;
        std::memcpy(&position, at.saveArea.data(), sizeof position);
        return position;
    }
};

} // namespace wmfs::test
