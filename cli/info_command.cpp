// wmfslice info FILE: the framing, the headers, what the filter announces,
// the records by function, and what looks wrong.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "common.h"
#include "wmfslice_host/names.h"
#include "wmfslice_host/session.h"

namespace wmfs::cli {
namespace {

// Write errors are not noticed here but by FinishOutput at the end of the command.
void Line(const std::string &text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

// Four digits are the minimum, not a limit: 0x1F gives 0x001F, while 0x12345 keeps its five
// digits. The longest result takes 11 bytes with its terminator.
std::string Hex4(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", v);
    return text;
}

std::string PlaceableText(const host::PlaceableHeader &p) {
    return "left=" + std::to_string(p.left) + " top=" + std::to_string(p.top) +
           " right=" + std::to_string(p.right) + " bottom=" + std::to_string(p.bottom) +
           " unitsPerInch=" + std::to_string(p.unitsPerInch) + " checksum=" + Hex4(p.checksum) +
           (p.checksum == p.computedChecksum ? " (matches)"
                                             : " (computed " + Hex4(p.computedChecksum) + ")");
}

std::string HeaderText(const host::MetaHeader &h) {
    return "mtType=" + std::to_string(h.type) + " mtHeaderSize=" + std::to_string(h.headerWords) +
           " mtVersion=" + Hex4(h.version) + " mtSize=" + std::to_string(h.sizeWords) +
           " mtNoObjects=" + std::to_string(h.objects) +
           " mtMaxRecord=" + std::to_string(h.maxRecordWords) +
           " mtNoParameters=" + std::to_string(h.parameters);
}

// What the filter announces for the picture: open, then the section alone.
struct Announcement {
    uint16_t status = 0;
    std::string name;
    // Stays empty when no picture header call comes; a second such call replaces the first.
    std::string pictureHeader;
    size_t palettes = 0;
    size_t paletteEntries = 0;
};

// Stops after Section without calling ReadToEnd, since only the announcement is wanted. Unlike
// DriveStream, it hands a refused open back as a status, so the rest of the report can still be
// printed.
Announcement Announce(host::Input &input) {
    Announcement out;
    host::Session session(input.file->file(), FilterEntryPoints());
    if (!session.ready())
        Fail(input.path + ": the filter could not create its instance");
    host::Recorder &recorder = session.recorder();
    recorder.keepCalls = false;
    recorder.onCall = [&out](const host::HostCall &call) {
        if (call.id == RTN_START_PALETTE)
            ++out.palettes;
        else if (call.id == RTN_PALETTE_ENTRY)
            ++out.paletteEntries;
        else if (call.id == RTN_SET_PICTURE_HEADER) {
            host::DecodedCall decoded = host::Decode(call);
            // With the routine name emptied, TraceLine gives the fields alone, and the erase below
            // strips the blanks left in front. If nothing but blanks remains, the search returns
            // npos and the erase empties the string.
            decoded.routine.clear();
            out.pictureHeader = host::TraceLine(decoded);
            out.pictureHeader.erase(0, out.pictureHeader.find_first_not_of(' '));
        }
    };
    FilterInfo info{};
    out.status = session.Open(input.fileType, &info);
    if (out.status == WMFS_STATUS_OK) {
        // Ends the name inside its array even if the filter filled every byte, so the assignment
        // below cannot read past it.
        info.name[sizeof info.name - 1] = '\0';
        out.name = info.name;
        session.Section();
    }
    return out;
}

} // namespace

void AddInfoCommand(CLI::App &app) {
    auto options = std::make_shared<InputArguments>();
    CLI::App *command = app.add_subcommand(
        "info", "Describe the file: framing, headers, the picture header the filter "
                "announces, record counts by function, and warnings");
    AddInputArguments(*command, *options);
    command->callback([options] {
        // Input, scan and announcement are all gathered before the first line is printed, so a
        // failure in any of them leaves stdout empty.
        auto input = OpenOrFail(*options);
        const host::RecordScan scan = host::ScanRecords(*input);
        const Announcement announced = Announce(*input);

        Line("file: " + input->path + " (" + std::to_string(input->fileBytes) + " bytes)");
        Line("variant: " + input->Describe());
        // The fields are shown only when the file can hold the whole 22-byte header; a 15-byte
        // file prints "cut off after 15 bytes".
        if (input->placeable)
            Line("placeable header: " +
                 (input->fileBytes < 22
                      ? "cut off after " + std::to_string(input->fileBytes) + " bytes"
                      : PlaceableText(*input->placeable)));
        // The offset counts from origin, so both are added to give the position in the file:
        // origin 8 and offset 0 print byte 8.
        if (input->header && !input->headerCut)
            Line("metafile header at byte " + std::to_string(input->origin + input->headerOffset) +
                 ": " + HeaderText(*input->header));
        // A refusal is part of the report, not a failure: the record lines still follow and the
        // command can end with code 0.
        if (announced.status != WMFS_STATUS_OK) {
            Line("filter: open refused with status " + Hex4(announced.status));
        } else {
            Line("filter: \"" + announced.name + "\"");
            Line("picture header: " + announced.pictureHeader);
            Line("palette: " + (announced.palettes == 0
                                    ? std::string("none")
                                    : std::to_string(announced.paletteEntries) + " entries in " +
                                          std::to_string(announced.palettes) + " palette(s)"));
        }

        // Copied to a vector so it can be sorted by count, highest first. The stable sort keeps
        // ties in the order of scan.counts: A 3, B 7, C 3 becomes B, A, C.
        std::vector<std::pair<uint16_t, uint32_t>> counts(scan.counts.begin(), scan.counts.end());
        std::stable_sort(counts.begin(), counts.end(),
                         [](const auto &a, const auto &b) { return a.second > b.second; });
        // Adds up records, not functions: one uninterpreted function that occurs 40 times adds 40.
        uint32_t passedOver = 0;
        for (const auto &[function, count] : counts)
            if (!host::FilterInterprets(function))
                passedOver += count;
        Line("records: " + std::to_string(scan.records) + " (" + std::to_string(passedOver) +
             " passed over by the filter)");
        for (const auto &[function, count] : counts) {
            // A name of up to 28 characters needs at most 54 characters here; a very long one is
            // cut by snprintf and cannot overflow the buffer.
            char text[96];
            std::snprintf(text, sizeof text, "  %-28s %8u%s", host::FunctionName(function).c_str(),
                          count, host::FilterInterprets(function) ? "" : "  passed over");
            Line(text);
        }
        // These go to stdout as part of the report, so -q and --warnings do not affect them. The
        // order is the notes from opening, the checksum, then the record scan; the notes are
        // copied so the input stays unchanged.
        std::vector<std::string> warnings = input->notes;
        if (input->placeable && !input->headerCut &&
            input->placeable->checksum != input->placeable->computedChecksum)
            warnings.push_back("the placeable header's checksum does not match");
        warnings.insert(warnings.end(), scan.warnings.lines.begin(), scan.warnings.lines.end());
        if (warnings.empty())
            Line("warnings: none");
        for (const std::string &warning : warnings)
            Line("warning: " + warning);
        FinishOutput();
    });
}

} // namespace wmfs::cli
