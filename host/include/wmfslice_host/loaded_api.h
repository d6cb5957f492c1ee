// The filter as a Windows host meets it: wmfslice.dll loaded at run time,
// every entry point taken by its exported name, and the entry table that
// KyGetRtns hands out checked against those addresses before any use.
#pragma once

#if defined(_WIN32)

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "wmfslice_host/filter_api.h"

namespace wmfs::host {

class LoadedFilter {
public:
    // The 20 exported names, in the order of exportAddress().
    static constexpr std::array<const char *, 20> kExportNames = {
        "KyGetRtns",          "KyAllocProc",  "KyFreeProc",       "KyLocalUp",
        "KyLocalDown",        "KySetUser",    "KySetSoRtn",       "KyStreamOpen",
        "KyStreamSection",    "KyStreamRead", "KyStreamTell",     "KyStreamSeek",
        "KyStreamClose",      "KyGetInfo",    "KyGetData",        "KySetData",
        "KyStreamReadRecord", "KyDoSpecial",  "KyGetSectionData", "KySetSectionData"};

    // Loads the library at path. Null with a one-line reason when it cannot
    // be loaded, an export is missing, or the entry table disagrees with
    // the exports.
    static std::unique_ptr<LoadedFilter> Load(const std::string &path, std::string *error);
    ~LoadedFilter();
    LoadedFilter(const LoadedFilter &) = delete;
    LoadedFilter &operator=(const LoadedFilter &) = delete;

    const FilterApi &api() const { return api_; }
    // The address GetProcAddress gave for a name; null for a name not exported.
    void *exportAddress(std::string_view name) const;
    void *module() const { return module_; }

private:
    explicit LoadedFilter(void *module) : module_(module) {}

    void *module_;
    std::array<void *, kExportNames.size()> exports_{};
    FilterApi api_{};
};

// wmfslice.dll in the folder of the running program.
std::string LibraryBesideProgram();

// The filter a Windows program drives: LibraryBesideProgram() loaded on the
// first call and kept for the program's life. Null with the reason when it
// cannot be loaded.
const FilterApi *ProgramFilter(std::string *error);

} // namespace wmfs::host

#endif // _WIN32
