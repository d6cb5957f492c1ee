// One recorded host call turned into named fields, once, so that the
// readable trace line and the JSON object say the same thing.
//
// Field names are those of the records in wmfslice/wmfslice.h. Reserved
// fields and constant fields appear only when they differ from what the
// filter is meant to send, so that a line stays short and an oddity shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wmfslice_host/recorder.h"

namespace wmfs::host {

struct Field;

struct Value {
    enum class Kind {
        Int,    // number: a signed or unsigned value
        Hex,    // number, shown in hexadecimal, with its meaning in name when it has one
        Enum,   // number with its meaning in name ("" when the number has none)
        Colour, // number: the 32-bit colour value (0xFFBBGGRR, flag byte on top)
        Ratio,  // number over second: a packed scale ratio
        Point,  // number, second: x and y
        Text,   // bytes: characters as the filter sent them
        Bytes,  // bytes: raw record bytes
        List,   // items
        Object, // fields
    };
    Kind kind = Kind::Int;
    int64_t number = 0;
    int64_t second = 0;
    std::string name;
    std::string bytes;
    std::vector<Value> items;
    std::vector<Field> fields;

    static Value Int(int64_t v);
    static Value Hex(uint32_t v, std::string meaning = {});
    static Value Enum(int64_t v, std::string meaning);
    static Value Colour(uint32_t v);
    static Value Ratio(int64_t numerator, int64_t denominator);
    static Value Point(int64_t x, int64_t y);
    static Value Text(std::string characters);
    static Value Bytes(std::string raw);
    static Value List(std::vector<Value> items);
    static Value Object(std::vector<Field> fields);
};

struct Field {
    std::string name;
    Value value;
};

struct DecodedCall {
    int id = 0;
    std::string routine; // "DrawGraphicObject"
    bool coded = false;  // the routine carries a code: NotifyBreak, the coded routines, tags,
                         // the extension routines
    uint32_t code = 0;
    std::string codeName;       // "GO_POLYSTART"
    bool sized = false;         // the routine carries a size argument
    uint32_t size = 0;          // its low 16 bits
    std::vector<uint32_t> args; // every argument before the user words, as received
    std::vector<Field> fields;
};

struct DecodeContext {
    // Bytes of the file in front of what the filter reads (22 for a
    // placeable file): a declared data range then also gets its offset in
    // the file.
    uint32_t origin = 0;
};

DecodedCall Decode(const HostCall &call, const DecodeContext &context = {});

// "DrawGraphicObject GO_POLYSTART size=8 kind=2(closed) count=3": the routine,
// the code name, size=N for sized routines, then name=value for each field.
std::string TraceLine(const DecodedCall &call);
// One value as the trace writes it: "#1F3A93", "800/400", "(10,20)", "\"abc\"",
// "0x00CC0020(SRCCOPY)".
std::string TraceValue(const Value &value);
// Characters for a trace: printable ASCII kept, quote and backslash escaped,
// every other byte as \xNN.
std::string EscapeText(const std::string &bytes);

} // namespace wmfs::host
