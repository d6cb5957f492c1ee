/*
 * Fills the entry-point table with the linked filter's functions; the initialisers are positional,
 * so their order must match the members of FilterApi.
 */
#include "wmfslice_host/filter_api.h"

namespace wmfs::host {

FilterApi LinkedApi() {
    return FilterApi{&KyGetRtns,      &KyAllocProc,    &KyFreeProc,      &KyLocalUp,
                     &KyLocalDown,    &KySetUser,      &KySetSoRtn,      &KyStreamOpen,
                     &KyStreamSection, &KyStreamRead,  &KyStreamTell,    &KyStreamSeek,
                     &KyStreamClose,  &KyGetInfo,      &KyGetData,       &KySetData};
}

} // namespace wmfs::host
