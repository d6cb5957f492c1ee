// wmfslice json FILE: the host-call stream as JSON Lines, for other programs.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "commands.h"
#include "common.h"

namespace wmfs::cli {
namespace {

using Json = nlohmann::ordered_json;

// Characters travel as the code points U+0000 to U+00FF of their bytes, so
// that a reader gets every byte back whatever the font's character set.
std::string BytesAsCodePoints(const std::string &bytes) {
    // Sized for plain ASCII input, where out is as long as bytes. Each byte from 0x80 up adds one
    // more, so the string can still grow, to twice the size at most.
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            // Two-byte UTF-8, enough for all code points up to U+00FF. The byte 0xE9 gives 0xC0 |
            // 3 = 0xC3 and 0x80 | 0x29 = 0xA9, which a reader decodes to U+00E9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Declared ahead because the two functions call each other: an Object value goes through
// FieldsToJson, which comes back here for each field.
Json ToJson(const host::Value &value);

Json FieldsToJson(const std::vector<host::Field> &fields) {
    Json object = Json::object();
    // ordered_json keeps the fields in the order of the record. A name that occurs twice keeps its
    // first place and takes the last value.
    for (const host::Field &field : fields)
        object[field.name] = ToJson(field.value);
    return object;
}

Json ToJson(const host::Value &value) {
    using Kind = host::Value::Kind;
    switch (value.kind) {
    case Kind::Int:
    case Kind::Hex:
    case Kind::Enum: return value.number;
    case Kind::Colour: {
        const auto v = static_cast<uint32_t>(value.number);
        // Tested before the split into channels, because a palette index occupies the same low
        // bits as red and green.
        if (COLOR_IS_PALETTE_INDEX(v))
            return Json{{"paletteIndex", COLOR_PALETTE_INDEX(v)}, {"flags", v >> 24}};
        // Red is the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255 and flags 0.
        return Json{{"red", v & 0xFF},
                    {"green", (v >> 8) & 0xFF},
                    {"blue", (v >> 16) & 0xFF},
                    {"flags", v >> 24}};
    }
    case Kind::Ratio: return Json{{"numerator", value.number}, {"denominator", value.second}};
    case Kind::Point: return Json::array({value.number, value.second});
    case Kind::Text: return BytesAsCodePoints(value.bytes);
    case Kind::Bytes: return host::TraceValue(value);
    case Kind::List: {
        Json array = Json::array();
        for (const host::Value &item : value.items)
            array.push_back(ToJson(item));
        return array;
    }
    case Kind::Object: return FieldsToJson(value.fields);
    }
    // Reached only by a kind that is none of the cases above; it becomes a JSON null.
    return nullptr;
}

Json CallToJson(const host::DecodedCall &call) {
    Json object;
    object["routine"] = call.routine;
    object["id"] = call.id;
    // A call without a code or a size lacks these keys altogether, so a reader has to test for
    // them rather than expect null.
    if (call.coded) {
        object["code"] = call.codeName;
        object["codeValue"] = call.code;
    }
    if (call.sized)
        object["size"] = call.size;
    object["args"] = call.args;
    object["fields"] = FieldsToJson(call.fields);
    return object;
}

} // namespace

void AddJsonCommand(CLI::App &app) {
    // dump() without an indent puts the object on one line and escapes line breaks inside strings,
    // as JSON Lines needs. It throws on invalid UTF-8, hence the recoding of Text in
    // BytesAsCodePoints.
    AddCallStreamCommand(
        app, "json",
        "Print the host-call stream as JSON Lines: one object per call with the record decoded",
        [](const host::DecodedCall &call) { return CallToJson(call).dump(); });
}

} // namespace wmfs::cli
