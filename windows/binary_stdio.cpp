// Linked into the Windows programs whose output is compared with Linux's:
// the C runtime opens the standard streams in text mode, which writes CR LF
// for every LF. In binary mode the tool prints the same bytes on both.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace {

[[maybe_unused]] const bool kBinaryStdio = [] {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    return true;
}();

} // namespace
