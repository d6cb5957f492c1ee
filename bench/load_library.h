// Loads a build of the filter's shared library and takes its entry points,
// for programs that compare builds. Exits with status 2 when it cannot.
#pragma once

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "wmfslice_host/filter_api.h"

namespace wmfs::host {

// The library handle is never closed, so the returned pointers stay valid until the process ends.
// RTLD_LOCAL keeps the equal names of several builds apart, and RTLD_NOW makes an unresolved
// function fail here, not in the middle of a run.
inline FilterApi LoadLibrary(const char *path, const char *program) {
    void *library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "%s: %s\n", program, dlerror());
        std::exit(2);
    }
    FilterApi api{};
    // The cast takes its type from the field being filled, so nothing checks that the library's
    // function really has that signature. A missing name ends the program, hence a returned table
    // has no null among the entries taken here.
    const auto take = [&](auto &member, const char *name) {
        member = reinterpret_cast<std::remove_reference_t<decltype(member)>>(dlsym(library, name));
        if (member == nullptr) {
            std::fprintf(stderr, "%s: %s has no %s\n", program, path, name);
            std::exit(2);
        }
    };
    take(api.GetRtns, "KyGetRtns");
    take(api.AllocProc, "KyAllocProc");
    take(api.FreeProc, "KyFreeProc");
    take(api.LocalUp, "KyLocalUp");
    take(api.LocalDown, "KyLocalDown");
    take(api.SetUser, "KySetUser");
    take(api.SetSoRtn, "KySetSoRtn");
    take(api.StreamOpen, "KyStreamOpen");
    take(api.StreamSection, "KyStreamSection");
    take(api.StreamRead, "KyStreamRead");
    take(api.StreamTell, "KyStreamTell");
    take(api.StreamSeek, "KyStreamSeek");
    take(api.StreamClose, "KyStreamClose");
    take(api.GetInfo, "KyGetInfo");
    take(api.GetData, "KyGetData");
    take(api.SetData, "KySetData");
    return api;
}

} // namespace wmfs::host
