/*
 * Drives one filter instance over one host file: the constructor allocates the instance, opens the
 * reader and installs the recorder, then Open, Section and Read work the stream, and the
 * destructor closes and releases it all in that order. A checkpoint is saved and restored through
 * the instance's data.
 */
#include "wmfslice_host/session.h"

namespace wmfs::host {

Session::Session(HostFile *file, const FilterApi &api, ExtensionSet extensions) : api_(api) {
    instance_ = api_.AllocProc();
    // Without an instance, reader_ is not opened and no routine is installed.
    if (instance_ == nullptr)
        return;
    api_.LocalUp(file, &reader_, instance_);
    recorder_.Install(instance_, api_, extensions);
}

Session::~Session() {
    Close();
    if (reader_ != nullptr) {
        HostFile *file = nullptr;
        api_.LocalDown(reader_, &file);
    }
    if (instance_ != nullptr)
        api_.FreeProc(instance_);
}

uint16_t Session::Open(uint16_t fileType, FilterInfo *info) {
    open_ = true;
    return api_.StreamOpen(reader_, fileType, 0, info, instance_);
}

void Session::Section() { api_.StreamSection(reader_, instance_); }

void Session::Read() { api_.StreamRead(reader_, instance_); }

size_t Session::ReadToEnd(size_t maxSlices) {
    size_t slices = 0;
    // Cleared so that an end acknowledged earlier does not stop this run before its first slice.
    recorder_.endAcknowledged = false;
    while (slices < maxSlices && !recorder_.endAcknowledged) {
        Read();
        ++slices;
    }
    return slices;
}

// A second call does nothing, so the destructor may follow an explicit Close.
void Session::Close() {
    if (open_)
        api_.StreamClose(reader_, instance_);
    open_ = false;
}

Checkpoint Session::Save() {
    Checkpoint at;
    api_.StreamTell(reader_, instance_);
    api_.GetData(at.saveArea.data(), instance_);
    return at;
}

void Session::Restore(const Checkpoint &at) {
    // Mirrors Save: the data goes back in before the seek, as the tell came before the data was
    // taken.
    api_.SetData(at.saveArea.data(), instance_);
    api_.StreamSeek(reader_, instance_);
}

} // namespace wmfs::host
