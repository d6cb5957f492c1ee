// libFuzzer target: one stream through the filter, with the host's answers,
// checkpoints and file type chosen by the input's leading bytes.
#include <cstddef>
#include <cstdint>

#include "wmfslice_fuzz/drive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    wmfs::fuzz::DriveFilter(data, size);
    return 0;
}
