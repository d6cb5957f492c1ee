/*
 * Loads the filter library at run time on Windows and offers its functions as a FilterApi. Load
 * accepts a library only if every expected export is present and the table filled by KyGetRtns
 * agrees with those exports slot by slot; only then are the typed pointers set. ProgramFilter does
 * this once per process for the library beside the program and shares the result.
 */
#if defined(_WIN32)

#include <windows.h>

#include "wmfslice_host/loaded_api.h"

#include <cstdio>
#include <mutex>

namespace wmfs::host {

namespace {

// What KyGetRtns must put in each of the 22 slots: an export's name, or
// null for the slots that stay empty.
constexpr std::array<const char *, ENTRY_MAX_SLOTS> kSlotNames = {
    "KyStreamOpen", "KyStreamSection", "KyStreamRead",
    "KyStreamTell", "KyStreamSeek",    "KyGetInfo",
    "KyGetData",    "KySetData",       "KyLocalUp",
    "KyLocalDown",  "KyAllocProc",     "KyFreeProc",
    "KySetUser",    "KySetSoRtn",      "KyStreamClose",
    nullptr,        nullptr,           "KyStreamReadRecord",
    "KyDoSpecial",  nullptr,           nullptr,
    nullptr};

std::string Hex(const void *address) {
    char text[24];
    std::snprintf(text, sizeof text, "%p", address);
    return text;
}

// The member's own type drives the cast, so each pointer gets the signature FilterApi declares for
// it. A name absent from kExportNames would give null here without an error.
template <typename Fn> void Take(Fn &member, const LoadedFilter &filter, const char *name) {
    member = reinterpret_cast<Fn>(filter.exportAddress(name));
}

} // namespace

std::unique_ptr<LoadedFilter> LoadedFilter::Load(const std::string &path, std::string *error) {
    auto fail = [error](std::string message) {
        if (error)
            *error = std::move(message);
        return nullptr;
    };
    HMODULE module = ::LoadLibraryA(path.c_str());
    if (module == nullptr)
        return fail(path + ": cannot be loaded (error " + std::to_string(::GetLastError()) + ")");
    // The object owns the module from here on, so every failure return below also unloads the
    // library.
    std::unique_ptr<LoadedFilter> filter(new LoadedFilter(module));

    for (size_t i = 0; i < kExportNames.size(); ++i) {
        filter->exports_[i] = reinterpret_cast<void *>(::GetProcAddress(module, kExportNames[i]));
        if (filter->exports_[i] == nullptr)
            return fail(path + ": exports no " + kExportNames[i]);
    }

    // The table the library hands out must name the same code as its
    // exports, whichever way a host chooses to call.
    const auto getRtns = reinterpret_cast<decltype(&KyGetRtns)>(filter->exportAddress("KyGetRtns"));
    // The address of a local variable cannot be that of an export or null. Filling the table with
    // it exposes a slot that KyGetRtns did not write, even one that is meant to be null.
    void *sentinel = &filter;
    std::array<void *, ENTRY_MAX_SLOTS> table;
    table.fill(sentinel);
    getRtns(table.data(), ENTRY_MAX_SLOTS);
    // The first difference ends the load, and the message gives both addresses.
    for (size_t slot = 0; slot < table.size(); ++slot) {
        void *expected = kSlotNames[slot] ? filter->exportAddress(kSlotNames[slot]) : nullptr;
        if (table[slot] != expected)
            return fail(path + ": entry table slot " + std::to_string(slot) + " holds " +
                        Hex(table[slot]) + ", expected " +
                        (kSlotNames[slot] ? std::string(kSlotNames[slot]) + " at " : "") +
                        Hex(expected));
    }

    FilterApi &api = filter->api_;
    Take(api.GetRtns, *filter, "KyGetRtns");
    Take(api.AllocProc, *filter, "KyAllocProc");
    Take(api.FreeProc, *filter, "KyFreeProc");
    Take(api.LocalUp, *filter, "KyLocalUp");
    Take(api.LocalDown, *filter, "KyLocalDown");
    Take(api.SetUser, *filter, "KySetUser");
    Take(api.SetSoRtn, *filter, "KySetSoRtn");
    Take(api.StreamOpen, *filter, "KyStreamOpen");
    Take(api.StreamSection, *filter, "KyStreamSection");
    Take(api.StreamRead, *filter, "KyStreamRead");
    Take(api.StreamTell, *filter, "KyStreamTell");
    Take(api.StreamSeek, *filter, "KyStreamSeek");
    Take(api.StreamClose, *filter, "KyStreamClose");
    Take(api.GetInfo, *filter, "KyGetInfo");
    Take(api.GetData, *filter, "KyGetData");
    Take(api.SetData, *filter, "KySetData");
    return filter;
}

// Pointers copied out of api() must not be called after this, since the code behind them may be
// unmapped.
LoadedFilter::~LoadedFilter() { ::FreeLibrary(static_cast<HMODULE>(module_)); }

void *LoadedFilter::exportAddress(std::string_view name) const {
    for (size_t i = 0; i < kExportNames.size(); ++i)
        if (name == kExportNames[i])
            return exports_[i];
    return nullptr;
}

std::string LibraryBesideProgram() {
    char path[MAX_PATH];
    // A path that does not fit returns the buffer size, and a failure returns 0. Both leave the
    // folder empty, so the result is the bare file name and LoadLibraryA applies its usual search
    // order.
    const DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length < MAX_PATH ? length : 0);
    const size_t slash = folder.find_last_of("\\/");
    folder.resize(slash == std::string::npos ? 0 : slash + 1);
    return folder + "wmfslice.dll";
}

const FilterApi *ProgramFilter(std::string *error) {
    static std::once_flag once;
    static std::unique_ptr<LoadedFilter> filter;
    static std::string failure;
    // Concurrent first callers wait for the one load. A failure is kept as well: later calls
    // report the same message and do not try again.
    std::call_once(once, [] { filter = LoadedFilter::Load(LibraryBesideProgram(), &failure); });
    if (!filter && error)
        *error = failure;
    return filter ? &filter->api() : nullptr;
}

} // namespace wmfs::host

#endif // _WIN32
