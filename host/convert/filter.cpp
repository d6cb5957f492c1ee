// Which filter the calls drive.
#include "convert.h"

#if defined(_WIN32)
#include "wmfslice_host/loaded_api.h"
#endif

namespace wmfs::convert {

// Fills api with a copy of the entry points. Only the Windows branch can fail, and then api is
// untouched and the error is ProgramFilter's.
bool FilterEntryPoints(host::FilterApi *api, std::string *error) {
#if defined(_WIN32)
    const host::FilterApi *loaded = host::ProgramFilter(error);
    if (loaded == nullptr)
        return false;
    *api = *loaded;
#else
    (void)error;
    *api = host::LinkedApi();
#endif
    return true;
}

} // namespace wmfs::convert
