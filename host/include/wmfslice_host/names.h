// Names of the routines, host codes and metafile record functions.
#pragma once

#include <cstdint>
#include <string>

namespace wmfs::host {

// "NotifyBreak" for 5; "Routine42" for an id with no name.
std::string RoutineName(int id);
// The name of a code as the routine that carries it uses it: "GA_PEN",
// "GO_POLYSTART", "BREAK_END", "TAG_DATARANGE"; hex for an unknown code.
std::string CodeName(int routineId, uint32_t code);
// "META_POLYGON" for 0x0324; hex for an unknown function.
std::string FunctionName(uint16_t function);

} // namespace wmfs::host
