// The memory functions of the C library, for the Windows DLL, which links
// no C runtime: the core copies and clears records with memcpy and memset,
// and the compiler emits calls to these for structure copies. Byte loops
// suffice: the records are small and the reader copies nothing in bulk.
#include <cstddef>

extern "C" {

void *memcpy(void *destination, const void *source, size_t count) {
    auto *to = static_cast<unsigned char *>(destination);
    const auto *from = static_cast<const unsigned char *>(source);
    while (count-- != 0)
        *to++ = *from++;
    return destination;
}

void *memmove(void *destination, const void *source, size_t count) {
    auto *to = static_cast<unsigned char *>(destination);
    const auto *from = static_cast<const unsigned char *>(source);
    if (to < from) {
        while (count-- != 0)
            *to++ = *from++;
    } else {
        while (count-- != 0)
            to[count] = from[count];
    }
    return destination;
}

void *memset(void *destination, int value, size_t count) {
    auto *to = static_cast<unsigned char *>(destination);
    while (count-- != 0)
        *to++ = static_cast<unsigned char>(value);
    return destination;
}

int memcmp(const void *left, const void *right, size_t count) {
    const auto *a = static_cast<const unsigned char *>(left);
    const auto *b = static_cast<const unsigned char *>(right);
    for (; count != 0; --count, ++a, ++b) {
        if (*a != *b)
            return *a < *b ? -1 : 1;
    }
    return 0;
}

} // extern "C"
