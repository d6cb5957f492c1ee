// Drives metafiles through the filter's entry points and describes the
// host calls compactly, for the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wmfslice/wmfslice.h"
#include "wmfslice_builder/metafile_builder.h"
#include "wmfslice_host/host_file.h"
#include "wmfslice_host/recorder.h"
#include "wmfslice_host/session.h"

namespace wmfs::test {

using host::HostCall;

struct DriveOptions {
    uint16_t fileType = FILE_TYPE_WORD_METAFILE;
    host::BreakAnswer answer = host::AnswerEveryRecord();
    size_t maxSlices = 100000;
    // Extension routines (RTN_EXT_*) to install besides the 104.
    std::vector<int> extensions = {};
};

// Every extension routine, for DriveOptions::extensions.
std::vector<int> AllExtensions();
// Installs the extension routines ids on the session's instance, recorded
// by its recorder as coded calls (the code and size as args).
void InstallExtensions(host::Session &session, const std::vector<int> &ids);

struct Picture {
    uint16_t openStatus = 0;
    FilterInfo info{};
    size_t slices = 0;
    std::vector<HostCall> calls;     // every call, section and slices
    std::vector<size_t> sliceStarts; // index in calls where each KyStreamRead began
};

// Open, section, KyStreamRead until the end is acknowledged, close.
Picture Drive(const std::vector<uint8_t> &file, const DriveOptions &options = {});
Picture Drive(const build::MetafileBuilder &builder, const DriveOptions &options = {});

// "DrawGraphicObject GO_POLYSTART 8 {2,3}", "NotifyBreak BREAK_DRAWN",
// "PaletteEntry 1 2 3": the routine, code, size and the record as 32-bit
// fields (bytes in hex when the size is not a multiple of 4).
std::string Summary(const HostCall &call);
std::vector<std::string> Summaries(const std::vector<HostCall> &calls);
// Only the calls of one routine id.
std::vector<HostCall> Only(const std::vector<HostCall> &calls, int id);
// The calls of the drawing routines and attributes: what a slice produced,
// without NotifyBreak and the GA_BKMODE that opens each slice.
std::vector<std::string> DrawingSummaries(const Picture &picture);
// The same with the break notices kept, so that a test also sees which
// records yield.
std::vector<std::string> SliceSummaries(const Picture &picture);

} // namespace wmfs::test
