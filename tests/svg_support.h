// For the SVG host's tests: render a built metafile, read the SVG back with
// a real XML parser, and decode the PNG images it holds.
#pragma once

#include <expat.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "wmfslice_builder/metafile_builder.h"
#include "wmfslice_host/host_file.h"
#include "wmfslice_svg/render.h"

namespace wmfs::svgtest {

struct Element {
    std::string name;
    std::map<std::string, std::string> attrs;
    std::string text;         // character data directly inside
    std::string under;        // the name of the parent element
    size_t parent = SIZE_MAX; // its place in the list

    bool has(const std::string &a) const { return attrs.count(a) != 0; }
    std::string at(const std::string &a) const {
        const auto it = attrs.find(a);
        return it == attrs.end() ? std::string() : it->second;
    }
    double num(const std::string &a) const { return std::strtod(at(a).c_str(), nullptr); }
};

// The elements in document order, or an empty list and the parser's message.
inline std::vector<Element> ParseSvg(const std::string &svg, std::string *error = nullptr) {
    struct State {
        std::vector<Element> out;
        std::vector<size_t> open;
    } state;
    XML_Parser parser = XML_ParserCreate("UTF-8");
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(
        parser,
        [](void *data, const XML_Char *name, const XML_Char **attrs) {
            auto *s = static_cast<State *>(data);
            Element e;
            e.name = name;
            if (!s->open.empty()) {
                e.parent = s->open.back();
                e.under = s->out[e.parent].name;
            }
            for (size_t i = 0; attrs[i] != nullptr; i += 2)
                e.attrs[attrs[i]] = attrs[i + 1];
            s->open.push_back(s->out.size());
            s->out.push_back(std::move(e));
        },
        [](void *data, const XML_Char *) { static_cast<State *>(data)->open.pop_back(); });
    XML_SetCharacterDataHandler(parser, [](void *data, const XML_Char *text, int length) {
        auto *s = static_cast<State *>(data);
        if (!s->open.empty())
            s->out[s->open.back()].text.append(text, static_cast<size_t>(length));
    });
    const bool ok =
        XML_Parse(parser, svg.data(), static_cast<int>(svg.size()), 1) != XML_STATUS_ERROR;
    if (!ok) {
        if (error)
            *error = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
                     std::to_string(XML_GetCurrentLineNumber(parser));
        state.out.clear();
    }
    XML_ParserFree(parser);
    return state.out;
}

inline std::vector<Element> Named(const std::vector<Element> &all, const std::string &name) {
    std::vector<Element> out;
    for (const Element &e : all)
        if (e.name == name)
            out.push_back(e);
    return out;
}

// The drawing elements: what lies inside the picture's group, without
// definitions and clip paths.
inline std::vector<Element> Drawn(const std::vector<Element> &all) {
    std::vector<Element> out;
    for (const Element &e : all)
        if (e.under == "g" && e.name != "defs" && e.name != "clipPath")
            out.push_back(e);
    return out;
}

struct Rendered {
    std::string svg;
    svg::RenderResult result;
    std::vector<Element> elements;
    std::string xmlError;
};

inline Rendered RenderWith(std::vector<uint8_t> bytes, const svg::RenderOptions &options) {
    host::MemoryHostFile file(std::move(bytes));
    svg::StringSink sink;
    Rendered r;
    r.result = svg::RenderSvg(file, options, sink);
    r.svg = std::move(sink.text);
    r.elements = ParseSvg(r.svg, &r.xmlError);
    return r;
}

inline Rendered RenderBytes(std::vector<uint8_t> bytes,
                            std::optional<svg::PlaceableFrame> placeable = std::nullopt,
                            uint16_t fileType = FILE_TYPE_WORD_METAFILE) {
    svg::RenderOptions options;
    options.fileType = fileType;
    options.placeable = placeable;
    return RenderWith(std::move(bytes), options);
}

inline Rendered Render(const build::MetafileBuilder &b) { return RenderBytes(b.Bytes()); }

// A picture whose frame is its window, (0, 0) to (1000, 1000): user units
// are logical units.
inline build::MetafileBuilder SquarePicture() {
    build::MetafileBuilder b;
    b.SetMapMode(8).SetWindowOrg(0, 0).SetWindowExt(1000, 1000);
    return b;
}

// A placeable file as a host hands it over: the 22-byte header stripped, its
// frame passed beside.
inline Rendered RenderPlaceable(build::MetafileBuilder b, build::Rect bounds, uint16_t inch) {
    b.PlaceableBounds(bounds, inch);
    std::vector<uint8_t> bytes = b.Bytes(build::Framing::Placeable);
    bytes.erase(bytes.begin(), bytes.begin() + 22);
    return RenderBytes(std::move(bytes), svg::PlaceableFrame{bounds.left, bounds.top, bounds.right,
                                                             bounds.bottom, inch});
}

struct Image {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba; // 4 bytes a pixel, top row first
    uint32_t pixel(uint32_t x, uint32_t y) const {
        const uint8_t *p = &rgba[(size_t{y} * width + x) * 4];
        return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    }
};

inline std::vector<uint8_t> Base64Decode(const std::string &text) {
    std::vector<uint8_t> out;
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else
            continue;
        buffer = (buffer << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>(buffer >> bits));
        }
    }
    return out;
}

// A PNG (from bytes) as RGBA; empty when it does not decode.
inline Image DecodePng(const std::vector<uint8_t> &bytes) {
    Image image;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
        return image;
    png.format = PNG_FORMAT_RGBA;
    image.rgba.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) {
        image.rgba.clear();
        return image;
    }
    image.width = png.width;
    image.height = png.height;
    return image;
}

// The PNG of an <image> element's data URI.
inline Image ImageOf(const Element &e) {
    const std::string href = e.at("xlink:href");
    const std::string prefix = "data:image/png;base64,";
    if (href.compare(0, prefix.size(), prefix) != 0)
        return {};
    return DecodePng(Base64Decode(href.substr(prefix.size())));
}

} // namespace wmfs::svgtest
