// Input: the contents of "partorium.ini". The scheme table read from it must be consistent,
// writing it must leave the sections no scheme names alone, and the file must settle within a
// few saves: reading and writing again then changes nothing.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/win/IniFile.h"
#include "src/schemes/Schemes.h"
#include "src/settings/SchemesIni.h"
#include "src/settings/Settings.h"

namespace {

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

std::string Folder() {
    static std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_schemes.XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        static std::string dir = pattern;
        std::atexit([] {
            ::unlink((dir + "/partorium.ini").c_str());
            ::rmdir(dir.c_str());
        });
        return dir;
    }();
    return folder;
}

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> List(const char* section, const std::string& file) {
    std::vector<char> buf(1 << 20);
    win::GetPrivateProfileString(section, nullptr, "", buf.data(), win::DWORD(buf.size()),
                                 file.c_str());
    std::vector<std::string> out;
    for (const char* p = buf.data(); *p; p += out.back().size() + 1)
        out.emplace_back(p);
    return out;
}

// A section name as the ini functions take it: without surrounding blanks.
std::string Trimmed(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r\v\f");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t\r\v\f") - b + 1);
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

// Every key's value of the sections that neither hold the table nor are named by a scheme.
std::map<std::string, std::string> OtherSections(const std::string& file) {
    std::set<std::string> schemeSections = {"schemes"};
    for (const auto& entry : *g_schemes)
        schemeSections.insert(Lower(Trimmed(entry.first)));
    std::map<std::string, std::string> values;
    for (const std::string& section : List(nullptr, file)) {
        if (schemeSections.count(Lower(Trimmed(section))))
            continue;
        for (const std::string& key : List(section.c_str(), file)) {
            char value[4096] = {};
            win::GetPrivateProfileString(section.c_str(), key.c_str(), "", value, sizeof value,
                                         file.c_str());
            values[Lower(section) + "\n" + Lower(key)] = value;
        }
    }
    return values;
}

bool s_bInit = [] {
    ConstructSettingsGlobals();
    ConstructSchemesGlobals();
    return true;
}();

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file = Folder() + "/partorium.ini";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    g_settings->IniPath = file;
    g_schemes->clear();
    ReadSchemes();
    for (const auto& [name, scheme] : *g_schemes) {
        Check(!name.empty() && name.size() < 256, "name outside its buffer");
        Check(scheme->m_nKind >= 0 && scheme->m_nKind < kSchemeKindCount, "kind out of range");
        Check(scheme->m_nUnknownPolicy >= 0 && scheme->m_nUnknownPolicy <= 2,
              "policy out of range");
        for (const auto& variable : *&scheme->m_variables)
            Check(scheme->m_maps.count(variable.first) == 1, "a variable flag without its map");
    }

    const auto others = OtherSections(file);
    WriteSchemes(false, file.c_str());
    Check(OtherSections(file) == others, "a section no scheme names was changed");

    // Damage can take more than one save to settle: a value that a NUL byte cut keeps blanks
    // the next read trims, and of keys repeated in a section the first is read and written
    // while all are counted. It must settle within a few saves, never grow or swing for ever.
    std::string last = Contents(file);
    bool bSettled = false;
    for (int save = 0; save < 4 && !bSettled; ++save) {
        g_schemes->clear();
        ReadSchemes();
        WriteSchemes(false, file.c_str());
        const std::string now = Contents(file);
        bSettled = now == last;
        last = now;
    }
    Check(bSettled, "the file did not settle within four saves");
    g_schemes->clear();
    ReadSchemes();
    WriteSchemes(true, file.c_str());
    Check(g_schemes->empty(), "the final write kept schemes");
    Check(Contents(file) == last, "a settled file changed");
    return 0;
}
