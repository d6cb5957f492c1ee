// wmfs_info: the framing, the headers, what the filter announces, the
// records by function and what looks wrong, as the lines of wmfslice info
// or as one JSON object with the same facts (docs/conversion-api.md).
#include <algorithm>
#include <vector>

#include "convert.h"
#include "json.h"
#include "wmfslice_host/names.h"
#include "wmfslice_host/session.h"

namespace wmfs::convert {
namespace {

// What the filter announces for the picture: open, then the section alone.
struct Announcement {
    // What Open returned. The text and JSON writers show the name, header and palettes below only
    // when this is WMFS_STATUS_OK.
    uint16_t status = 0;
    std::string name;
    bool pictureHeaderCame = false;
    host::DecodedCall pictureHeader;
    size_t palettes = 0;
    size_t paletteEntries = 0;
};

// Returns false only when the session could not be made, and then wmfs_info writes nothing. A
// refused open still returns true, because the refusal and its status are facts to report.
bool Announce(Call &call, Announcement &out) {
    host::Session session(call.file().file(), call.api);
    if (!session.ready()) {
        call.result.Fail(WMFS_CONVERT_NO_MEMORY, "the filter could not create its instance");
        return false;
    }
    host::Recorder &recorder = session.recorder();
    // The handler below counts the calls as they pass, so nothing here reads a kept list.
    recorder.keepCalls = false;
    // Set before Open, so calls made while opening are counted along with those of the section.
    // The captured reference is to the caller's object, which outlives the local session.
    recorder.onCall = [&out](const host::HostCall &hostCall) {
        if (hostCall.id == RTN_START_PALETTE)
            ++out.palettes;
        else if (hostCall.id == RTN_PALETTE_ENTRY)
            ++out.paletteEntries;
        else if (hostCall.id == RTN_SET_PICTURE_HEADER) {
            // A further header call overwrites this one, so the last header that came is reported.
            out.pictureHeader = host::Decode(hostCall);
            out.pictureHeaderCame = true;
        }
    };
    FilterInfo info{};
    out.status = session.Open(call.input->fileType, &info);
    if (out.status == WMFS_STATUS_OK) {
        // A name that fills the whole array would have no terminator, and the assignment to a
        // string would read past its end.
        info.name[sizeof info.name - 1] = '\0';
        out.name = info.name;
        session.Section();
    }
    return true;
}

// Everything info reports, gathered once for both formats.
struct Facts {
    host::RecordScan scan;
    Announcement announced;
    // By count, most first; functions of equal count in their order.
    std::vector<std::pair<uint16_t, uint32_t>> counts;
    // Counts records, not functions: one uninterpreted function with 5 records adds 5.
    uint32_t passedOver = 0;
    host::Warnings warnings; // the notes, the checksum, the record walk's
};

// Collects what can be learnt from the input without running the filter. The announced member is
// left alone; Announce fills it afterwards.
void Gather(Call &call, Facts &facts) {
    const host::Input &input = *call.input;
    facts.scan = host::ScanRecords(input);
    facts.counts.assign(facts.scan.counts.begin(), facts.scan.counts.end());
    // The sort must be stable to keep ties in the scan's order: counts of 2, 5 and 2 come out as
    // 5, the first 2, the second 2.
    std::stable_sort(facts.counts.begin(), facts.counts.end(),
                     [](const auto &a, const auto &b) { return a.second > b.second; });
    for (const auto &[function, count] : facts.counts)
        if (!host::FilterInterprets(function))
            facts.passedOver += count;
    for (const std::string &note : input.notes)
        facts.warnings.Add("file type", note);
    // Needs a placeable header to compare and skips an input marked as having a cut header, where
    // a mismatch would say nothing about the checksum itself.
    if (input.placeable && !input.headerCut &&
        input.placeable->checksum != input.placeable->computedChecksum)
        facts.warnings.Add("checksum", "the placeable header's checksum does not match");
    // The scan's warnings are merged last, after the notes and the checksum.
    facts.warnings.Merge(facts.scan.warnings);
}

// The computed checksum is spelled out only when it differs, as in "checksum=0x1234 (computed
// 0x1235)"; otherwise "(matches)" follows.
std::string PlaceableText(const host::PlaceableHeader &p) {
    return "left=" + std::to_string(p.left) + " top=" + std::to_string(p.top) +
           " right=" + std::to_string(p.right) + " bottom=" + std::to_string(p.bottom) +
           " unitsPerInch=" + std::to_string(p.unitsPerInch) + " checksum=" + Hex4(p.checksum) +
           (p.checksum == p.computedChecksum ? " (matches)"
                                             : " (computed " + Hex4(p.computedChecksum) + ")");
}

// Sizes are printed as the header stores them, in 16-bit words: an mtHeaderSize of 9 stands for 18
// bytes. Only the version is in hexadecimal.
std::string HeaderText(const host::MetaHeader &h) {
    return "mtType=" + std::to_string(h.type) + " mtHeaderSize=" + std::to_string(h.headerWords) +
           " mtVersion=" + Hex4(h.version) + " mtSize=" + std::to_string(h.sizeWords) +
           " mtNoObjects=" + std::to_string(h.objects) +
           " mtMaxRecord=" + std::to_string(h.maxRecordWords) +
           " mtNoParameters=" + std::to_string(h.parameters);
}

// Builds the whole report in memory, one fact to a line and each line ended by a newline, so that
// wmfs_info can hand it over in a single write.
std::string Text(const host::Input &input, const Facts &facts) {
    std::string out;
    auto line = [&out](const std::string &text) {
        out += text;
        out += '\n';
    };
    line("file: " + input.path + " (" + std::to_string(input.fileBytes) + " bytes)");
    line("variant: " + input.Describe());
    // Below 22 bytes the placeable header did not arrive whole, so its fields are withheld: a
    // 15-byte file gives "cut off after 15 bytes".
    if (input.placeable)
        line("placeable header: " +
             (input.fileBytes < 22 ? "cut off after " + std::to_string(input.fileBytes) + " bytes"
                                   : PlaceableText(*input.placeable)));
    // The header's offset counts from origin, so the sum is the place in the file: origin 22 and
    // offset 0 print as byte 22.
    if (input.header && !input.headerCut)
        line("metafile header at byte " + std::to_string(input.origin + input.headerOffset) + ": " +
             HeaderText(*input.header));
    const Announcement &announced = facts.announced;
    if (announced.status != WMFS_STATUS_OK) {
        line("filter: open refused with status " + Hex4(announced.status));
    } else {
        std::string text;
        if (announced.pictureHeaderCame) {
            // A copy, because the routine name is cleared for printing and the facts are const and
            // shared with nothing that expects a change.
            host::DecodedCall header = announced.pictureHeader;
            header.routine.clear();
            text = host::TraceLine(header);
            // Removes the blanks left in front once the routine is gone. If the text were all
            // blanks, the search gives npos and the erase empties it.
            text.erase(0, text.find_first_not_of(' '));
        }
        line("filter: \"" + announced.name + "\"");
        line("picture header: " + text);
        // Entries are summed over all palettes: two palettes of 16 and 4 entries print as "20
        // entries in 2 palette(s)".
        line("palette: " + (announced.palettes == 0
                                ? std::string("none")
                                : std::to_string(announced.paletteEntries) + " entries in " +
                                      std::to_string(announced.palettes) + " palette(s)"));
    }
    line("records: " + std::to_string(facts.scan.records) + " (" +
         std::to_string(facts.passedOver) + " passed over by the filter)");
    for (const auto &[function, count] : facts.counts) {
        // snprintf cuts a line that would not fit to 95 characters instead of running over the
        // array. Names are padded to 28 columns and counts to 8, which lines the table up.
        char text[96];
        std::snprintf(text, sizeof text, "  %-28s %8u%s", host::FunctionName(function).c_str(),
                      count, host::FilterInterprets(function) ? "" : "  passed over");
        line(text);
    }
    if (facts.warnings.lines.empty())
        line("warnings: none");
    for (const std::string &warning : facts.warnings.lines)
        line("warning: " + warning);
    return out;
}

// There is no default label, so a compiler that checks switches can point out an enumerator added
// later. Such a value, like Unknown, falls through to "unknown".
const char *FramingName(host::Framing framing) {
    switch (framing) {
    case host::Framing::Plain: return "plain";
    case host::Framing::Placeable: return "placeable";
    case host::Framing::Prefix8: return "prefix8";
    case host::Framing::Unknown: break;
    }
    return "unknown";
}

// Json keeps insertion order, so the order of the assignments here is the order of the keys in the
// output. Missing headers are written as null, which keeps their keys present for readers.
std::string JsonText(const host::Input &input, const Facts &facts) {
    Json out;
    out["file"] = Json{{"name", input.path}, {"bytes", input.fileBytes}};
    out["framing"] = FramingName(input.framing);
    out["variant"] = input.Describe();
    out["fileType"] = input.fileType;
    out["fileTypeGiven"] = input.typeChosen;
    out["origin"] = input.origin;
    // The key takes one of three shapes: the full fields, an object holding only cutAfter for a
    // file under 22 bytes, or null when there is no placeable header.
    if (input.placeable) {
        const host::PlaceableHeader &p = *input.placeable;
        if (input.fileBytes < 22)
            out["placeable"] = Json{{"cutAfter", input.fileBytes}};
        else
            out["placeable"] = Json{{"left", p.left},
                                    {"top", p.top},
                                    {"right", p.right},
                                    {"bottom", p.bottom},
                                    {"unitsPerInch", p.unitsPerInch},
                                    {"checksum", p.checksum},
                                    {"computedChecksum", p.computedChecksum},
                                    {"checksumMatches", p.checksum == p.computedChecksum}};
    } else {
        out["placeable"] = nullptr;
    }
    if (input.header && !input.headerCut) {
        const host::MetaHeader &h = *input.header;
        out["header"] = Json{{"offset", input.origin + input.headerOffset},
                             {"mtType", h.type},
                             {"mtHeaderSize", h.headerWords},
                             {"mtVersion", h.version},
                             {"mtSize", h.sizeWords},
                             {"mtNoObjects", h.objects},
                             {"mtMaxRecord", h.maxRecordWords},
                             {"mtNoParameters", h.parameters}};
    } else {
        out["header"] = nullptr;
    }
    const Announcement &announced = facts.announced;
    // Status and accepted are there in either case. The other keys are added only for an accepted
    // stream, so a reader should test accepted first.
    Json filter{{"status", announced.status}, {"accepted", announced.status == WMFS_STATUS_OK}};
    if (announced.status == WMFS_STATUS_OK) {
        filter["name"] = announced.name;
        filter["pictureHeader"] = announced.pictureHeaderCame
                                      ? FieldsToJson(announced.pictureHeader.fields)
                                      : Json(nullptr);
        filter["palettes"] = announced.palettes;
        filter["paletteEntries"] = announced.paletteEntries;
    }
    out["filter"] = std::move(filter);
    // Made an array explicitly, so that a file without records gives [] and not null.
    Json functions = Json::array();
    for (const auto &[function, count] : facts.counts)
        functions.push_back(Json{{"function", function},
                                 {"name", host::FunctionName(function)},
                                 {"count", count},
                                 {"interpreted", host::FilterInterprets(function)}});
    out["records"] = Json{{"count", facts.scan.records},
                          {"passedOver", facts.passedOver},
                          {"endRecord", facts.scan.endRecord},
                          {"byFunction", std::move(functions)}};
    out["warnings"] = facts.warnings.lines;
    // Without an indent argument dump puts the object on one line, and the newline ends it.
    return out.dump() + "\n";
}

} // namespace
} // namespace wmfs::convert

extern "C" int wmfs_info(const wmfs_source *source, const wmfs_options *options,
                         wmfs_info_format format, const wmfs_sink *sink, wmfs_result **result) {
    using namespace wmfs::convert;
    // Worked out before the call starts. RunCall tests it ahead of Begin, so an unknown format
    // opens no input and creates no output file.
    const bool known = format == WMFS_INFO_TEXT || format == WMFS_INFO_JSON;
    return RunCall(
        result, source, options, sink,
        [known] { return std::string(known ? "" : "not a format of info"); },
        [&](Call &call) {
            Facts facts;
            // Gather needs only the opened input, so it can come first. If Announce then fails,
            // its status stands and no partial report is written.
            Gather(call, facts);
            if (Announce(call, facts.announced)) {
                const std::string text = format == WMFS_INFO_JSON ? JsonText(*call.input, facts)
                                                                  : Text(*call.input, facts);
                if (!call.output->Write(text.data(), text.size()))
                    WriteFailed(call, "the output could not be written");
            }
            // Moved only after the report is built, since both writers read these warnings. The
            // option governs just what the result carries; the report lists them regardless.
            if (call.options.warnings != 0)
                call.result.warnings = std::move(facts.warnings);
        });
}
