// The filter's entry points as a table of addresses, so that a host can
// drive a linked filter or one loaded at run time the same way.
#pragma once

#include "wmfslice/wmfslice.h"

namespace wmfs::host {

struct FilterApi {
    decltype(&KyGetRtns) GetRtns;
    decltype(&KyAllocProc) AllocProc;
    decltype(&KyFreeProc) FreeProc;
    decltype(&KyLocalUp) LocalUp;
    decltype(&KyLocalDown) LocalDown;
    decltype(&KySetUser) SetUser;
    decltype(&KySetSoRtn) SetSoRtn;
    decltype(&KyStreamOpen) StreamOpen;
    decltype(&KyStreamSection) StreamSection;
    decltype(&KyStreamRead) StreamRead;
    decltype(&KyStreamTell) StreamTell;
    decltype(&KyStreamSeek) StreamSeek;
    decltype(&KyStreamClose) StreamClose;
    decltype(&KyGetInfo) GetInfo;
    decltype(&KyGetData) GetData;
    decltype(&KySetData) SetData;
};

// The entry points of the filter linked into this program.
FilterApi LinkedApi();

} // namespace wmfs::host
