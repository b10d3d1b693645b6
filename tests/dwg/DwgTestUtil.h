#pragma once
// Shared by the .dwg tests: the real drawings' manifest and small helpers.
#include <map>
#include <string>
#include <vector>

namespace dwgtest {

struct ManifestRow {
    std::map<std::string, std::string> cells; // by column name
    const std::string& operator[](const std::string& column) const;
};

// Every row of the shared drawings' MANIFEST.tsv; empty when it cannot be read.
const std::vector<ManifestRow>& Manifest();
std::string DrawingPath(const std::string& file);
std::vector<uint8_t> ReadBytes(const std::string& path);
// Numbers in a text such as "(0.5,3.25,0.0)" or "W=12.5", in order.
std::vector<double> Numbers(const std::string& text);
std::vector<std::string> Split(const std::string& text, char sep);
// Whether the reader decodes drawings of this version string.
bool ReaderHandles(const std::string& version);
// The rows of the drawings the reader decodes.
std::vector<const ManifestRow*> ReadableRows();

} // namespace dwgtest
