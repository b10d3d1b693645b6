/*
 * Builds a plain-text report by opening a drawing and printing what the DwgFile then holds.
 * DwgInfoText drives it from top to bottom: a failed open ends in a short report with the reason,
 * otherwise the header values, tables, entity counts and errors follow. ValueText turns a header
 * value into text according to its stored type, while Table and Counts append one line each to the
 * shared output string.
 */
#include "platform/dwg/DwgInfo.h"

#include <charconv>
#include <cstdio>
#include <map>

#include "platform/dwg/DwgFile.h"

namespace dwg {

namespace {

// "%.10g" in no locale: DWGINFO's coordinates are comma-separated.
std::string Num(double v) {
    // Ten significant digits with sign, point and exponent, as in -1.234567891e-308, take 17
    // characters, well within the buffer. One third prints as 0.3333333333, and 12.50 as 12.5.
    char buf[40];
    const auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 10);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

std::string ValueText(const HeaderValue& v) {
    // std::visit needs a call that fits each alternative of HeaderValue, so a type added there
    // needs its own overload here.
    struct Printer {
        std::string operator()(int16_t i) const { return std::to_string(i); }
        std::string operator()(int32_t i) const { return std::to_string(i); }
        std::string operator()(double d) const { return Num(d); }
        std::string operator()(const Point2& p) const {
            return "(" + Num(p.x) + "," + Num(p.y) + ")";
        }
        std::string operator()(const Point3& p) const {
            return "(" + Num(p.x) + "," + Num(p.y) + "," + Num(p.z) + ")";
        }
        std::string operator()(const std::string& s) const { return "\"" + s + "\""; }
        std::string operator()(const HandleValue& h) const {
            char buf[32];
            // Only the resolved value is shown, in hexadecimal without a prefix: 255 prints as FF.
            // The reference code is dropped.
            std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(h.value));
            return buf;
        }
        std::string operator()(const JulianDate& d) const {
            return "(" + std::to_string(d.day) + "," + std::to_string(d.ms) + ")";
        }
    };
    return std::visit(Printer{}, v);
}

template <class Rec> void Table(std::string& out, const char* title, const std::vector<Rec>& recs) {
    out += title;
    out += " (" + std::to_string(recs.size()) + "):";
    for (const auto& r : recs)
        out += " " + r.name;
    out += "\n";
}

// The map keeps its kinds sorted, so the same counts give the same line: three LINE and two ARC
// under the title Entities print as Entities (5): ARC:2 LINE:3.
void Counts(std::string& out, const char* title, const std::map<std::string, int>& counts) {
    int total = 0;
    for (const auto& [kind, n] : counts)
        total += n;
    out += std::string(title) + " (" + std::to_string(total) + "):";
    for (const auto& [kind, n] : counts)
        out += " " + kind + ":" + std::to_string(n);
    out += "\n";
}

// The version string as read: a damaged one may hold any bytes, which the command line shows
// escaped rather than as control characters.
std::string Printable(const std::string& text) {
    std::string out;
    // The unsigned type matters: a byte such as 0xE9 in a signed char would reach the format as a
    // negative int and print as FFFFFFE9, cut off by the buffer.
    for (unsigned char c : text) {
        // The backslash is escaped too, so one in the output always starts an escape.
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += char(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

} // namespace

std::string DwgInfoText(const std::string& path, bool* readable) {
    std::string out = "File: " + path + "\n";
    DwgFile file;
    const Status s = file.Open(path);
    // Set before either return, so the caller gets an answer on both paths.
    if (readable)
        *readable = s == Status::ok;
    if (s != Status::ok) {
        out += "Cannot read the drawing: " + std::string(StatusText(s));
        if (!file.VersionString().empty() && s != Status::cannotOpen)
            out += " (" + Printable(file.VersionString()) + ")";
        out += "\n";
        for (const auto& e : file.Errors()) // why a damaged file was refused, when known
            out += "  " + e + "\n";
        return out;
    }
    out += "Version: " + Printable(file.VersionString()) + "\n";
    out += "Objects: " + std::to_string(file.ObjectCount()) + "\n";
    out += "Header variables:\n";
    for (const auto& v : file.Header().all)
        out += std::string("  ") + v.name + " = " + ValueText(v.value) + "\n";
    out += "Classes (" + std::to_string(file.Classes().size()) + "):";
    for (const auto& c : file.Classes())
        out += " " + c.dxfName;
    out += "\n";
    Table(out, "Blocks", file.Blocks());
    Table(out, "Layers", file.Layers());
    Table(out, "Linetypes", file.Linetypes());
    Table(out, "Text styles", file.TextStyles());
    Table(out, "Viewports", file.Viewports());
    Table(out, "Views", file.Views());
    Table(out, "UCSs", file.Ucss());
    Table(out, "Applications", file.AppIds());
    Table(out, "Dimension styles", file.DimStyles());
    Counts(out, "Entities", file.CountEntitiesByKind());
    // Model space comes first, then paper space; a space whose block record is not found is left
    // out of the report.
    for (const Handle space : {file.Header().modelSpace, file.Header().paperSpace}) {
        const BlockHeaderRecord* b = file.FindBlock(space);
        if (!b)
            continue;
        std::map<std::string, int> counts;
        int undecoded = 0;
        for (const auto& e : file.BlockEntities(*b)) {
            // An entity without valid geometry still counts under its kind, so the number printed
            // below is a part of the total and not an addition to it.
            ++counts[e.kind];
            if (!e.geometryValid)
                ++undecoded;
        }
        Counts(out, ("Entities of " + b->name).c_str(), counts);
        if (undecoded)
            out += "  without geometry: " + std::to_string(undecoded) + "\n";
    }
    out += "Errors (" + std::to_string(file.Errors().size()) + "):\n";
    for (const auto& e : file.Errors())
        out += "  " + e + "\n";
    return out;
}

} // namespace dwg
