#!/usr/bin/env python3
"""Writes host/svg/code_page_tables.cpp: the code pages the SVG host decodes
metafile strings with, read from the GNU C library's iconv.

Every single byte and every two-byte sequence of each code page is put to
iconv, and the answers are read by the rules the host decoded with when it
called iconv itself:
  - single-byte pages: a byte below 0x80 is ASCII; a high byte is the one code
    point iconv gives for it alone, U+FFFD where it fails or gives no code
    point or more than one (CP1255 and CP1258 hold back a letter that a
    following accent could join: the end of the input lets it out, so that
    the letter reads as itself, and an accent after it as its own combining
    character);
  - multi-byte pages: a byte iconv converts alone is that character; a byte it
    calls incomplete is a lead byte, and a lead byte and the byte after it are
    one character where iconv converts the pair; any other byte, or a lead
    byte whose next byte makes no character, is U+FFFD and one byte.
The script stops with an error where iconv answers anything these rules do
not cover (a pair that is still incomplete, a character of more than one
code point, a code point outside the 16-bit range), so that a C library that
decodes differently cannot go into the tables unnoticed.

Run on Linux with glibc's gconv modules installed:
    python3 scripts/generate-code-pages.py > host/svg/code_page_tables.cpp
    clang-format -i host/svg/code_page_tables.cpp
"""

import ctypes
import errno
import sys

# Character set of a logical font, the code page it stands for, and whether
# characters take more than one byte there.
PAGES = [
    (77, "MACINTOSH", False),
    (128, "CP932", True),
    (129, "CP949", True),
    (130, "JOHAB", True),
    (134, "CP936", True),
    (136, "CP950", True),
    (161, "CP1253", False),
    (162, "CP1254", False),
    (163, "CP1258", False),
    (177, "CP1255", False),
    (178, "CP1256", False),
    (186, "CP1257", False),
    (204, "CP1251", False),
    (222, "CP874", False),
    (238, "CP1250", False),
    (255, "CP437", False),
]

libc = ctypes.CDLL(None, use_errno=True)
libc.iconv_open.restype = ctypes.c_void_p
libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
libc.iconv.restype = ctypes.c_size_t
libc.iconv.argtypes = [
    ctypes.c_void_p,
    ctypes.POINTER(ctypes.c_char_p),
    ctypes.POINTER(ctypes.c_size_t),
    ctypes.POINTER(ctypes.c_char_p),
    ctypes.POINTER(ctypes.c_size_t),
]
FAILED = ctypes.c_size_t(-1).value


def fail(message):
    sys.exit("generate-code-pages: " + message)


class Converter:
    def __init__(self, page):
        cd = libc.iconv_open(b"UTF-32LE", page.encode())
        if cd is None or cd == FAILED:
            fail(f"iconv has no converter for {page}")
        self.cd = cd
        self.out = ctypes.create_string_buffer(64)

    def convert(self, data, room=64, flush=False):
        """(error or 0, bytes consumed, code points) for data from the initial state."""
        libc.iconv(self.cd, None, None, None, None)
        source = ctypes.create_string_buffer(data, len(data))
        inp = ctypes.c_char_p(ctypes.addressof(source))
        in_left = ctypes.c_size_t(len(data))
        outp = ctypes.c_char_p(ctypes.addressof(self.out))
        out_left = ctypes.c_size_t(room)
        ctypes.set_errno(0)
        r = libc.iconv(
            self.cd, ctypes.byref(inp), ctypes.byref(in_left), ctypes.byref(outp),
            ctypes.byref(out_left))
        error = ctypes.get_errno() if r == FAILED else 0
        if flush and error == 0:
            # CP1255 and CP1258 hold a letter back for an accent that may
            # follow; the end of the input lets it out.
            libc.iconv(self.cd, None, None, ctypes.byref(outp), ctypes.byref(out_left))
        produced = room - out_left.value
        codes = [int.from_bytes(self.out.raw[i:i + 4], "little") for i in range(0, produced, 4)]
        return error, len(data) - in_left.value, codes


def single_byte_page(page):
    cd = Converter(page)
    high = []
    for b in range(0x80, 0x100):
        # Room for exactly one code point, as the host gave it.
        error, _, codes = cd.convert(bytes([b]), 4, flush=True)
        code = codes[0] if error == 0 and len(codes) == 1 else 0xFFFD
        if code > 0xFFFF:
            fail(f"{page} byte {b:#04x} decodes beyond the 16-bit range")
        high.append(code)
    return high


def multi_byte_page(page, notes):
    cd = Converter(page)
    single = [0xFFFD] * 256
    leads = []
    for b in range(256):
        error, used, codes = cd.convert(bytes([b]))
        if error == 0 and used == 1 and len(codes) == 1:
            if codes[0] > 0xFFFF:
                fail(f"{page} byte {b:#04x} decodes beyond the 16-bit range")
            single[b] = codes[0]
        elif error == errno.EINVAL and used == 0:
            leads.append(b)
        elif not (error == errno.EILSEQ and used == 0):
            fail(f"{page} byte {b:#04x}: iconv answers error {error}, {used} bytes, {codes}")
    rows = {}
    for lead in leads:
        row = [0] * 256
        for t in range(256):
            error, used, codes = cd.convert(bytes([lead, t]))
            if error == 0 and used == 2 and len(codes) == 1:
                if codes[0] == 0 or codes[0] > 0xFFFF:
                    fail(f"{page} {lead:02X}{t:02X} decodes to {codes[0]:#x}")
                row[t] = codes[0]
            elif error == errno.EINVAL:
                fail(f"{page} {lead:02X}{t:02X} is incomplete: sequences longer than two "
                     "bytes are not modelled")
            elif error == errno.EILSEQ and used == 2 and not codes:
                # The converter steps over the pair before it reports it: the
                # pair is no character, as read a character at a time.
                notes.append(f"{page} {lead:02X}{t:02X}")
            elif not (error == errno.EILSEQ and used == 0):
                fail(f"{page} {lead:02X}{t:02X}: iconv answers error {error}, {used} bytes, "
                     f"{codes}")
        if any(row):
            rows[lead] = row
    # A byte that is no lead byte must read the same before any other byte.
    for b in range(256):
        if b in rows:
            continue
        for t in range(256):
            error, used, codes = cd.convert(bytes([b, t]))
            first = [single[b]] if single[b] != 0xFFFD else []
            if codes[:len(first)] != first:
                fail(f"{page} {b:02X}{t:02X}: the byte {b:#04x} reads differently before "
                     "another")
    return single, rows


# The rows of a multi-byte page are one byte string, described in
# code_page_tables.h: per row its lead byte, its first trail byte with a
# character, then tokens.
END = 0x00
SKIP, SKIP_MAX = 0x00, 15  # 0x01..0x0F: trail bytes without a character
RUN, RUN_MAX = 0x10, 32  # 0x10..0x2F: code points following the previous one
NEAR, NEAR_HALF = 0x30, 56  # 0x30..0x9F: one code point near the previous one
FAR, FAR_HALF = 0xA0, 95 * 256 // 2  # 0xA0..0xFE and a byte: one farther away
ABSOLUTE = 0xFF  # and two bytes, high first: one code point


def encode_rows(rows):
    data = bytearray()
    previous = 0
    for lead in sorted(rows):
        row = rows[lead]
        valid = [t for t in range(256) if row[t]]
        t, last = valid[0], valid[-1]
        data += bytes([lead, t])
        while t <= last:
            code = row[t]
            n = 1
            if code == 0:
                while t + n <= last and row[t + n] == 0 and n < SKIP_MAX:
                    n += 1
                data.append(SKIP + n)
            elif code == previous + 1:
                while t + n <= last and row[t + n] == code + n and n < RUN_MAX:
                    n += 1
                data.append(RUN + n - 1)
                previous = row[t + n - 1]
            else:
                d = code - previous
                if -NEAR_HALF <= d < NEAR_HALF:
                    data.append(NEAR + NEAR_HALF + d)
                elif -FAR_HALF <= d < FAR_HALF:
                    v = d + FAR_HALF
                    data += bytes([FAR + (v >> 8), v & 0xFF])
                else:
                    data += bytes([ABSOLUTE, code >> 8, code & 0xFF])
                previous = code
            t += n
        data.append(END)
    return data


def decode_rows(data):
    """The rows back from their bytes, as the host expands them."""
    rows = {}
    previous = 0
    i = 0
    while i < len(data):
        lead, t = data[i], data[i + 1]
        i += 2
        row = [0] * 256
        while data[i] != END:
            token = data[i]
            i += 1
            if token < RUN:
                t += token - SKIP
                continue
            if token < NEAR:
                for _ in range(token - RUN + 1):
                    previous += 1
                    row[t] = previous
                    t += 1
                continue
            if token < FAR:
                previous += token - NEAR - NEAR_HALF
            elif token < ABSOLUTE:
                previous += ((token - FAR) << 8 | data[i]) - FAR_HALF
                i += 1
            else:
                previous = data[i] << 8 | data[i + 1]
                i += 2
            row[t] = previous
            t += 1
        i += 1
        rows[lead] = row
    return rows


def decimal_lines(values, line_length=100):
    lines, line = [], ""
    for v in values:
        item = f"{v},"
        if len(line) + len(item) > line_length:
            lines.append(line)
            line = ""
        line += item
    return "\n".join(lines + [line])


def hex_lines(values, width, per_line):
    items = [f"0x{v:0{width}X}" for v in values]
    return "\n".join(", ".join(items[i:i + per_line]) + "," for i in range(0, len(items), per_line))


def main():
    notes = []
    single_pages = []
    multi_pages = []
    all_rows = bytearray()
    for char_set, page, multi in PAGES:
        if not multi:
            single_pages.append((char_set, page, single_byte_page(page)))
            continue
        single, rows = multi_byte_page(page, notes)
        data = encode_rows(rows)
        if decode_rows(data) != rows:
            fail(f"{page}: the encoded rows do not read back")
        multi_pages.append((char_set, page, single, len(all_rows), len(data)))
        all_rows += data

    out = []
    out.append("// Generated by scripts/generate-code-pages.py from the GNU C library's iconv; do")
    out.append("// not edit. To regenerate, on Linux with glibc's gconv modules:")
    out.append("//   python3 scripts/generate-code-pages.py > host/svg/code_page_tables.cpp")
    out.append("//   clang-format -i host/svg/code_page_tables.cpp")
    out.append("// The script says how iconv's answers are read; code_page_tables.h how the")
    out.append("// rows are written.")
    if notes:
        out.append("// Pairs iconv steps over before reporting them, taken as no character:")
        out.append("//   " + ", ".join(notes))
    out.append('#include "code_page_tables.h"')
    out.append("")
    out.append("namespace wmfs::svg::code_pages {")
    out.append("")
    out.append("// clang-format off")
    out.append(f"const SingleBytePage kSingleBytePages[{len(single_pages)}] = {{")
    for char_set, page, high in single_pages:
        out.append(f'{{{char_set}, "{page}", {{')
        out.append(hex_lines(high, 4, 12))
        out.append("}},")
    out.append("};")
    out.append("")
    out.append(f"const MultiBytePage kMultiBytePages[{len(multi_pages)}] = {{")
    for char_set, page, single, begin, size in multi_pages:
        out.append(f'{{{char_set}, "{page}", {begin}, {size}, {{')
        out.append(hex_lines(single, 4, 12))
        out.append("}},")
    out.append("};")
    out.append("")
    out.append(f"const uint8_t kRows[{len(all_rows)}] = {{")
    out.append(decimal_lines(all_rows))
    out.append("};")
    out.append("// clang-format on")
    out.append("")
    out.append("} // namespace wmfs::svg::code_pages")
    print("\n".join(out))
    print(f"generate-code-pages: {len(all_rows)} bytes of rows", file=sys.stderr)


if __name__ == "__main__":
    main()
