/*
 * Loads a tab-separated manifest of drawings once and lets tests look up its rows by column name.
 * The first line read supplies the column names, and each later line becomes a row keyed by them.
 * The parsed rows live in a function-local static, so the filtered list can point into them
 * instead of copying.
 */
#include "tests/dwg/DwgTestUtil.h"
#include "tests/support/Drawings.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace dwgtest {

const std::string& ManifestRow::operator[](const std::string& column) const {
    // Static because the function returns a reference, which must outlive the call when the column
    // is absent.
    static const std::string empty;
    const auto it = cells.find(column);
    return it == cells.end() ? empty : it->second;
}

std::string DrawingPath(const std::string& file) {
    return ptest::RealDrawing(file);
}

std::vector<std::string> Split(const std::string& text, char sep) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        if (c == sep) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last field has no separator after it, so it is added here: "a,,b" gives "a", "", "b",
    // and empty text gives one empty field.
    out.push_back(cur);
    return out;
}

const std::vector<ManifestRow>& Manifest() {
    static const std::vector<ManifestRow> rows = [] {
        std::vector<ManifestRow> out;
        std::ifstream in(DrawingPath("MANIFEST.tsv"));
        std::string line;
        std::vector<std::string> header;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const auto cells = Split(line, '\t');
            if (header.empty()) {
                header = cells;
                continue;
            }
            ManifestRow row;
            // A short line leaves its last columns unset, which then read as empty; cells beyond
            // the header are dropped.
            for (size_t i = 0; i < header.size() && i < cells.size(); ++i)
                row.cells[header[i]] = cells[i];
            out.push_back(std::move(row));
        }
        return out;
    }();
    return rows;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<double> Numbers(const std::string& text) {
    std::vector<double> out;
    const char* p = text.c_str();
    while (*p) {
        // A sign or point counts only right before a digit, so strtod always advances and the loop
        // ends; "10-20" gives 10 and -20.
        if ((*p >= '0' && *p <= '9') || ((*p == '-' || *p == '.') && p[1] >= '0' && p[1] <= '9')) {
            char* end = nullptr;
            out.push_back(std::strtod(p, &end));
            p = end;
        } else {
            ++p;
        }
    }
    return out;
}

bool ReaderHandles(const std::string& version) {
    return version == "AC1012" || version == "AC1014" || version == "AC1015";
}

std::vector<const ManifestRow*> ReadableRows() {
    std::vector<const ManifestRow*> rows;
    // Bound by reference, since the address of a copy would dangle.
    for (const auto& r : Manifest())
        if (ReaderHandles(r["version"]))
            rows.push_back(&r);
    return rows;
}

} // namespace dwgtest
