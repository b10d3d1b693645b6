// The scheme table and its lookup rule (its sections of "partorium.ini" are the settings'
// part: src/settings/SchemesIni.cpp).
#include "src/schemes/Schemes.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>

#include "platform/cad/ads.h"

// Holds the table of layer schemes and turns a key into a target layer by the rules of one scheme.
// FindScheme picks the scheme; LookupTarget then tries its maps first and its policy for unknown
// keys second, passing a target flagged as a variable through EvaluateVariable. The table has to
// be constructed before it can be searched, and FindScheme gives null until then.
ModuleGlobal<SchemeTable> g_schemes;
AskNewMapFn g_pfnAskNewMap = nullptr;

void ConstructSchemesGlobals() {
    g_schemes.Construct();
}

void DestroySchemesGlobals() {
    g_schemes.Destroy();
}

namespace {

const char* const kKindLabels[kSchemeKindCount] = {"Layer->Layer", "Linetype->Layer",
                                                   "Color->Layer", "BlockName->Layer"};
const char* const kKindKeywords[kSchemeKindCount] = {"Layer", "Linetype", "Color", "Block"};

} // namespace

const char* SchemeKindLabel(int32_t nKind) {
    // An unknown kind falls back to index 0, so 7 gives "Layer->Layer" instead of reading past the
    // array.
    return kKindLabels[nKind >= 0 && nKind < kSchemeKindCount ? nKind : 0];
}

const char* SchemeKindKeyword(int32_t nKind) {
    return kKindKeywords[nKind >= 0 && nKind < kSchemeKindCount ? nKind : 0];
}

LayerScheme* FindScheme(const std::string& name) {
    if (!g_schemes.IsConstructed())
        return nullptr;
    auto it = g_schemes->find(name);
    return it == g_schemes->end() ? nullptr : it->second.get();
}

// Without a string value the text stays as it was, so the variable's name itself is then the
// target. The string is copied out before the buffer that holds it is released.
void EvaluateVariable(std::string& text) {
    resbuf* value = nullptr;
    ads_getsym(text.c_str(), &value);
    if (value != nullptr && value->restype == RTSTR && value->resval.rstring != nullptr)
        text = value->resval.rstring;
    if (value != nullptr)
        ads_relrb(value);
}

bool LookupTarget(LayerScheme& scheme, const std::string& key, std::string& target) {
    if (auto it = scheme.m_maps.find(key); it != scheme.m_maps.end()) {
        target = it->second;
        if (scheme.m_variables.count(key))
            EvaluateVariable(target);
        return true;
    }
    switch (scheme.m_nUnknownPolicy) {
    case kUnknownAsk: {
        std::string to;
        bool bVariable = false;
        if (g_pfnAskNewMap == nullptr || !g_pfnAskNewMap(scheme.m_nKind, key, to, bVariable))
            return false;
        // The map is kept with its flag, so later lookups evaluate it; this one takes the
        // text as entered.
        scheme.m_maps[key] = to;
        if (bVariable)
            scheme.m_variables[key] = true;
        target = to;
        return true;
    }
    case kUnknownSpecific:
        target = scheme.m_strUnknownValue;
        if (scheme.m_bUnknownIsVariable)
            EvaluateVariable(target);
        return true;
    default:
        return false;
    }
}
