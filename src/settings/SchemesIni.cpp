// The scheme table's sections of "partorium.ini": read at the settings' load, written into
// the settings' staged copy at their save.
#include "src/settings/SchemesIni.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>

#include "platform/win/IniFile.h"
#include "platform/win/Path.h"
#include "src/schemes/Schemes.h"
#include "src/settings/Settings.h"
#include "src/settings/SettingsIo.h"

namespace {

const char kSchemes[] = "Schemes";
// Names and values are read into buffers of this size, the terminating zero included.
constexpr size_t kBuffer = 256;

const char* const kPolicyKeywords[3] = {"Ignore", "Ask", "Specific"};

std::string Numbered(const char* prefix, int n) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s%d", prefix, n);
    return buf;
}

// Takes a leading "Var:" (any letter case) off text; true when there was one.
bool StripVariablePrefix(std::string& text) {
    if (text.size() < 4 || strncasecmp(text.c_str(), "Var:", 4) != 0)
        return false;
    text.erase(0, 4);
    return true;
}

void ReadScheme(const SettingsIni& ini, const std::string& name, LayerScheme& scheme) {
    const char* sec = name.c_str();
    const std::string type = ini.GetString(sec, "Type", kBuffer);
    for (int k = 0; k < kSchemeKindCount; ++k)
        if (strcasecmp(type.c_str(), SchemeKindKeyword(k)) == 0)
            scheme.m_nKind = k;
    // Only "Yes" keeps the flag: a section without the key reads as off.
    scheme.m_bDefaultToByLayer =
        strcasecmp(ini.GetString(sec, "DefaultToByLayer", kBuffer).c_str(), "Yes") == 0;
    const std::string unknown = ini.GetString(sec, "UnknownType", kBuffer);
    for (int p = 0; p < 3; ++p)
        if (strcasecmp(unknown.c_str(), kPolicyKeywords[p]) == 0)
            scheme.m_nUnknownPolicy = p;
    if (scheme.m_nUnknownPolicy == kUnknownSpecific) {
        scheme.m_strUnknownValue = ini.GetString(sec, "UnknownVal", kBuffer);
        scheme.m_bUnknownIsVariable = StripVariablePrefix(scheme.m_strUnknownValue);
    }
    // A count larger than the keys the section holds is damage; reading on would find
    // nothing (and a huge count would never end).
    const int nMaps = std::min(ini.GetInt(sec, "NumMaps", 0), ini.CountKeys(sec));
    for (int j = 1; j <= nMaps; ++j) {
        const std::string value = ini.GetString(sec, Numbered("Map", j).c_str(), kBuffer);
        // A missing entry holds no map; read as one it would map "" to "".
        if (value.empty())
            continue;
        const size_t comma = value.find(',');
        std::string from = comma == std::string::npos ? std::string() : value.substr(0, comma);
        std::string target = comma == std::string::npos ? value : value.substr(comma + 1);
        const bool bVariable = StripVariablePrefix(target);
        from = win::ToUpperAscii(from);
        scheme.m_maps[from] = target;
        // A from text met twice takes the flag of its last map, never a stale one.
        if (bVariable)
            scheme.m_variables[from] = true;
        else
            scheme.m_variables.erase(from);
    }
}

} // namespace

void ReadSchemes() {
    const SettingsIni ini(g_settings->IniPath);
    const int nSchemes = std::min(ini.GetInt(kSchemes, "NumSchemes", 0), ini.CountKeys(kSchemes));
    std::vector<std::string> names;
    for (int i = 1; i <= nSchemes; ++i) {
        std::string name = ini.GetString(kSchemes, Numbered("Scheme", i).c_str(), kBuffer);
        // A missing entry names no scheme; as "" it would write a nameless section back.
        if (!name.empty())
            names.push_back(std::move(name));
    }
    for (const std::string& name : names) {
        auto scheme = std::make_unique<LayerScheme>();
        ReadScheme(ini, name, *scheme);
        (*g_schemes)[name] = std::move(scheme);
    }
}

namespace {

template <class WriteFn> void WriteSchemesWith(bool bFinal, WriteFn write) {
    write(kSchemes, "NumSchemes", std::to_string(g_schemes->size()));
    int i = 1;
    for (auto it = g_schemes->begin(); it != g_schemes->end();) {
        const std::string& name = it->first;
        const LayerScheme& scheme = *it->second;
        const char* sec = name.c_str();
        write(kSchemes, Numbered("Scheme", i++), name);
        write(sec, "Type", SchemeKindKeyword(scheme.m_nKind));
        write(sec, "DefaultToByLayer", scheme.m_bDefaultToByLayer ? "Yes" : "No");
        const int32_t policy = scheme.m_nUnknownPolicy;
        write(sec, "UnknownType", kPolicyKeywords[policy >= 0 && policy < 3 ? policy : 0]);
        if (policy == kUnknownSpecific)
            write(sec, "UnknownVal",
                  (scheme.m_bUnknownIsVariable ? "Var:" : "") + scheme.m_strUnknownValue);
        write(sec, "NumMaps", std::to_string(scheme.m_maps.size()));
        int j = 1;
        for (const auto& [from, to] : scheme.m_maps)
            write(sec, Numbered("Map", j++),
                  from + "," + (scheme.m_variables.count(from) ? "Var:" : "") + to);
        it = bFinal ? g_schemes->erase(it) : std::next(it);
    }
}

} // namespace

void WriteSchemes(bool bFinal, const char* pszIniPath) {
    WriteSchemesWith(bFinal, [pszIniPath](const char* section, const std::string& key,
                                          const std::string& value) {
        win::WritePrivateProfileStringA(section, key.c_str(), value.c_str(), pszIniPath);
    });
}

void WriteSchemes(bool bFinal, SettingsIniWriter& ini) {
    WriteSchemesWith(bFinal, [&ini](const char* section, const std::string& key,
                                    const std::string& value) {
        ini.Write(section, key.c_str(), value.c_str());
    });
}
