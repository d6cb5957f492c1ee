// wmfs_calls: the stream driven in the host's call order, every host call
// decoded and written as a trace line or a JSON object.
#include "convert.h"
#include "json.h"
#include "wmfslice_host/session.h"

namespace wmfs::convert {
namespace {

// Characters travel as the code points U+0000 to U+00FF of their bytes, so
// that a reader gets every byte back whatever the font's character set.
std::string BytesAsCodePoints(const std::string &bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            // A byte from 0x80 up becomes two bytes of UTF-8, so the result can be up to twice as
            // long as the input: 0xE9 gives 0xC0 | 3 = 0xC3 here, then 0x80 | 0x29 = 0xA9, which
            // is U+00E9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Recurses through lists here and through objects by way of FieldsToJson, so the nesting of the
// JSON follows that of the value.
Json ToJson(const host::Value &value) {
    using Kind = host::Value::Kind;
    switch (value.kind) {
    case Kind::Int:
    case Kind::Hex:
    case Kind::Enum: return value.number;
    case Kind::Colour: {
        const auto v = static_cast<uint32_t>(value.number);
        if (COLOR_IS_PALETTE_INDEX(v))
            return Json{{"paletteIndex", COLOR_PALETTE_INDEX(v)}, {"flags", v >> 24}};
        // Red is the lowest byte: 0x00332211 gives red 17, green 34, blue 51 and flags 0.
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
    // Reached only by a kind that no case names; it is written as null.
    return nullptr;
}

// Installs the callbacks on the recorder before the stream is opened, then opens it, sets the
// section and reads until the end is acknowledged or the output refuses a line. Failures are left
// in call.result. Extensions left on automatic count as off here.
void DriveCalls(Call &call, wmfs_calls_format format) {
    host::Session session(call.file().file(), call.api,
                          call.Extended(false) ? host::kAllExtensions : host::kNoExtensions);
    if (!session.ready()) {
        call.result.Fail(WMFS_CONVERT_NO_MEMORY, "the filter could not create its instance");
        return;
    }
    host::Recorder &recorder = session.recorder();
    recorder.keepCalls = false;
    const host::BreakAnswer chosen = call.options.break_policy == WMFS_BREAK_AT_END_ONLY
                                         ? host::AnswerAtEndOnly()
                                         : host::AnswerEveryRecord();
    uint16_t lastAnswer = 0;
    // Wraps the chosen policy to remember what it answered, since the trace adds that answer to
    // the break call's own fields. Both callbacks refer to locals of this function and must not be
    // called after it returns.
    recorder.answer = [&](uint32_t code, size_t notices) {
        lastAnswer = chosen(code, notices);
        return lastAnswer;
    };
    const host::DecodeContext context{call.input->origin};
    bool failed = false; // the output took no more: the lines after it are not made
    std::string line;
    recorder.onCall = [&](const host::HostCall &hostCall) {
        if (failed)
            return;
        host::DecodedCall decoded = host::Decode(hostCall, context);
        if (hostCall.id == RTN_NOTIFY_BREAK)
            decoded.fields.push_back({"answer", host::Value::Int(lastAnswer)});
        line = format == WMFS_CALLS_JSON ? CallToJson(decoded).dump() : host::TraceLine(decoded);
        line += '\n';
        failed = !call.output->Write(line.data(), line.size());
    };

    FilterInfo info{};
    const uint16_t status = session.Open(call.input->fileType, &info);
    if (status != WMFS_STATUS_OK) {
        call.result.Fail(WMFS_CONVERT_REFUSED,
                         "the filter refused the stream (status " + Hex4(status) + ")");
        return;
    }
    session.Section();
    // Every record moves the reader forward, so the end always comes.
    recorder.endAcknowledged = false;
    // The flag is cleared after Section, so only an acknowledgement during these reads ends the
    // loop. A failed write ends it too, as there is nobody left to read the lines.
    while (!recorder.endAcknowledged && !failed)
        session.Read();
    if (failed)
        WriteFailed(call, "the output could not be written");
    else if (!recorder.endAcknowledged)
        call.result.Fail(WMFS_CONVERT_INCOMPLETE,
                         "the filter did not reach the end of the picture");
}

} // namespace

// An empty list gives {} rather than null. Of two fields with the same name, the later one
// replaces the earlier.
Json FieldsToJson(const std::vector<host::Field> &fields) {
    Json object = Json::object();
    for (const host::Field &field : fields)
        object[field.name] = ToJson(field.value);
    return object;
}

// The code and size keys are left out when the call has none, so a reader must test for them.
Json CallToJson(const host::DecodedCall &call) {
    Json object;
    object["routine"] = call.routine;
    object["id"] = call.id;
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

} // namespace wmfs::convert

extern "C" int wmfs_calls(const wmfs_source *source, const wmfs_options *options,
                          wmfs_calls_format format, const wmfs_sink *sink, wmfs_result **result) {
    using namespace wmfs::convert;
    // Checked before anything is opened, because DriveCalls takes every format other than JSON as
    // the trace.
    const bool known = format == WMFS_CALLS_TRACE || format == WMFS_CALLS_JSON;
    return RunCall(
        result, source, options, sink,
        [known] { return std::string(known ? "" : "not a format of the call stream"); },
        [&](Call &call) {
            // DriveCalls reports failure only through the result, so the file's warnings are added
            // after a failed drive as well.
            DriveCalls(call, format);
            AddFileWarnings(call);
        });
}
