// Drives one stream through the filter in the host's call order: instance,
// reader, routines, open, section, slices, close, tear-down.
#pragma once

#include <array>
#include <cstdint>

#include "wmfslice_host/filter_api.h"
#include "wmfslice_host/recorder.h"

namespace wmfs::host {

struct Checkpoint {
    std::array<uint8_t, WMFS_SAVE_AREA_BYTES> saveArea{};
};

class Session {
public:
    // Creates the instance and the reader and installs the recorder, with
    // the extension routines asked for.
    explicit Session(HostFile *file, const FilterApi &api = LinkedApi(),
                     ExtensionSet extensions = kNoExtensions);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Both the instance and the reader were created.
    bool ready() const { return instance_ != nullptr && reader_ != nullptr; }

    uint16_t Open(uint16_t fileType, FilterInfo *info = nullptr);
    void Section();
    void Read();
    // KyStreamRead until a BREAK_END has been answered non-zero, at most
    // maxSlices calls. Returns the number of calls made.
    size_t ReadToEnd(size_t maxSlices = 1u << 24);
    void Close();

    Checkpoint Save();                  // KyStreamTell, then KyGetData
    void Restore(const Checkpoint &at); // KySetData, then KyStreamSeek

    Recorder &recorder() { return recorder_; }
    void *instance() const { return instance_; }
    ReadBuffer *reader() const { return reader_; }
    const FilterApi &api() const { return api_; }

private:
    FilterApi api_;
    Recorder recorder_;
    void *instance_ = nullptr;
    ReadBuffer *reader_ = nullptr;
    bool open_ = false;
};

} // namespace wmfs::host
