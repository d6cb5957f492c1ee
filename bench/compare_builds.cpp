// Two builds of the filter on the same inputs, every host call compared:
//   wmfslice-compare-builds OLD.so NEW.so FILE...
// Each file is driven through both libraries under the same host behaviours
// (whole or short deliveries, over-reporting, failing seeks, tells and
// reads; one slice, a slice per drawing, checkpoints restored every third
// slice). Every routine call with its record bytes, every host file call
// with its results, and their order, are hashed; a difference is reported
// by file and behaviour. For changes meant to be invisible to hosts, such as
// faster reading. A file is framed as the tool frames it (a placeable
// header stripped, the file type chosen from the file); one that the tool
// would not take, such as a fuzzing input, is handed over whole as a plain
// metafile. Exit status 1 when any run differs.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "load_library.h"
#include "wmfslice_host/host_file.h"
#include "wmfslice_host/input.h"
#include "wmfslice_host/session.h"

using namespace wmfs::host;

namespace {

struct Hash {
    uint64_t value = 1469598103934665603ull;
    void Add(const void *bytes, size_t size) {
        const auto *p = static_cast<const uint8_t *>(bytes);
        for (size_t i = 0; i < size; ++i) {
            value ^= p[i];
            value *= 1099511628211ull;
        }
    }
    void Add(uint32_t word) { Add(&word, sizeof word); }
};

enum class Slicing { OneSlice, EveryDrawing, Checkpoints };

struct Behaviour {
    const char *name;
    std::function<void(FileFaults &)> faults;
    Slicing slicing;
};

// The host file's calls are hashed as they happen, into the same hash as the
// routine calls, so that their order against each other counts too.
struct FileTap {
    decltype(HostFile::read) read = nullptr;
    decltype(HostFile::seek) seek = nullptr;
    decltype(HostFile::tell) tell = nullptr;
    Hash *hash = nullptr;
    uint64_t calls = 0;
};
FileTap tap;

// A budget against inputs that read past the end without end: past it the
// data ends for both builds alike.
constexpr uint64_t kFileCallBudget = 3000000;

int32_t WMFS_CALL TapRead(HostFile *file, void *buffer, uint32_t count, uint32_t *delivered) {
    if (++tap.calls > kFileCallBudget) {
        *delivered = 0;
        return 0;
    }
    const uint32_t before = *delivered;
    const int32_t status = tap.read(file, buffer, count, delivered);
    tap.hash->Add(3);
    tap.hash->Add(count);
    tap.hash->Add(*delivered == before ? 0xFFFFFFFFu : *delivered);
    tap.hash->Add(static_cast<uint32_t>(status));
    return status;
}

int32_t WMFS_CALL TapSeek(HostFile *file, uint32_t origin, uint32_t offset) {
    ++tap.calls;
    const int32_t status = tap.seek(file, origin, offset);
    tap.hash->Add(1);
    tap.hash->Add(offset);
    tap.hash->Add(static_cast<uint32_t>(status));
    return status;
}

int32_t WMFS_CALL TapTell(HostFile *file, uint32_t *position) {
    ++tap.calls;
    const int32_t status = tap.tell(file, position);
    tap.hash->Add(2);
    tap.hash->Add(*position);
    tap.hash->Add(static_cast<uint32_t>(status));
    return status;
}

std::string Run(const FilterApi &api, const std::vector<uint8_t> &bytes, uint16_t fileType,
                const Behaviour &behaviour) {
    MemoryHostFile file(bytes);
    behaviour.faults(file.faults);
    Hash hash;
    tap = FileTap{file.file()->read, file.file()->seek, file.file()->tell, &hash, 0};
    file.file()->read = TapRead;
    file.file()->seek = TapSeek;
    file.file()->tell = TapTell;

    uint64_t routineCalls = 0;
    // The routines of the contract alone: a library older than the extension
    // ignores ids 1001-1007, and both builds must be asked the same.
    Session session(file.file(), api, kNoExtensions);
    Recorder &recorder = session.recorder();
    recorder.keepCalls = false;
    recorder.answer =
        behaviour.slicing == Slicing::OneSlice ? AnswerAtEndOnly() : AnswerEveryRecord();
    recorder.onCall = [&](const HostCall &call) {
        hash.Add(static_cast<uint32_t>(call.id));
        for (uint32_t argument : call.args)
            hash.Add(argument);
        hash.Add(call.hasRecord ? 1u : 0u);
        hash.Add(call.record.data(), call.record.size());
        ++routineCalls;
    };
    FilterInfo info{};
    const uint16_t status = session.Open(fileType, &info);
    hash.Add(status);
    hash.Add(&info, sizeof info);
    if (status == WMFS_STATUS_OK) {
        session.Section();
        uint32_t slices = 0;
        while (!recorder.endAcknowledged && slices < 200000 && routineCalls < 5000000) {
            session.Read();
            ++slices;
            if (behaviour.slicing == Slicing::Checkpoints && slices % 3 == 0) {
                const Checkpoint checkpoint = session.Save();
                hash.Add(checkpoint.saveArea.data(), checkpoint.saveArea.size());
                session.Restore(checkpoint);
            }
        }
        hash.Add(slices);
    }
    session.Close();
    char text[64];
    std::snprintf(text, sizeof text, "%016llx, %llu routine calls",
                  static_cast<unsigned long long>(hash.value),
                  static_cast<unsigned long long>(routineCalls));
    return text;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: wmfslice-compare-builds OLD.so NEW.so FILE...\n");
        return 2;
    }
    const FilterApi before = LoadLibrary(argv[1], "wmfslice-compare-builds");
    const FilterApi after = LoadLibrary(argv[2], "wmfslice-compare-builds");
    if (before.StreamRead == after.StreamRead) {
        std::fprintf(stderr, "wmfslice-compare-builds: both paths load the same library\n");
        return 2;
    }
    const std::vector<Behaviour> behaviours = {
        {"one slice", [](FileFaults &) {}, Slicing::OneSlice},
        {"a slice per drawing", [](FileFaults &) {}, Slicing::EveryDrawing},
        {"checkpoints", [](FileFaults &) {}, Slicing::Checkpoints},
        {"1000 bytes a read", [](FileFaults &f) { f.maxDelivery = 1000; }, Slicing::OneSlice},
        {"3 bytes a read", [](FileFaults &f) { f.maxDelivery = 3; }, Slicing::EveryDrawing},
        {"7 bytes a read, checkpoints", [](FileFaults &f) { f.maxDelivery = 7; },
         Slicing::Checkpoints},
        {"over-reporting", [](FileFaults &f) { f.overReport = 5; }, Slicing::OneSlice},
        {"success without a count", [](FileFaults &f) { f.successWithoutCount = true; },
         Slicing::OneSlice},
        {"failing seeks",
         [](FileFaults &f) {
             f.failSeek = {1, 2, 4, 9};
         },
         Slicing::Checkpoints},
        {"failing tells",
         [](FileFaults &f) {
             for (uint32_t i = 1; i < 400; i += 3)
                 f.failTell.insert(i);
         },
         Slicing::EveryDrawing},
        {"failing reads",
         [](FileFaults &f) {
             f.failRead = {2, 3, 7};
         },
         Slicing::OneSlice},
    };
    size_t runs = 0, differences = 0;
    for (int i = 3; i < argc; ++i) {
        std::vector<uint8_t> bytes;
        std::string error;
        if (!ReadWholeFile(argv[i], bytes, &error)) {
            std::fprintf(stderr, "wmfslice-compare-builds: %s\n", error.c_str());
            return 2;
        }
        uint16_t fileType = FILE_TYPE_WORD_METAFILE;
        if (const auto input = OpenInput(argv[i], {}, &error)) {
            fileType = input->fileType;
            bytes.erase(bytes.begin(), bytes.begin() + input->origin);
        }
        // Large files under the two cheapest behaviours only.
        const bool large = bytes.size() > (4u << 20);
        for (size_t b = 0; b < behaviours.size(); ++b) {
            if (large && b != 0 && b != 3)
                continue;
            const std::string old = Run(before, bytes, fileType, behaviours[b]);
            const std::string now = Run(after, bytes, fileType, behaviours[b]);
            ++runs;
            if (old != now) {
                ++differences;
                std::printf("differs: %s, %s\n  old %s\n  new %s\n", argv[i], behaviours[b].name,
                            old.c_str(), now.c_str());
            }
        }
    }
    std::printf("%zu runs, %zu differences\n", runs, differences);
    return differences == 0 ? 0 : 1;
}
