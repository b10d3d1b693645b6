#pragma once
// The layer mapping schemes: the scheme table and the rule that turns a key into a target
// layer. Their sections of the initialisation file are read and written by the settings
// (src/settings/SchemesIni.h).
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "src/base/ModuleGlobal.h"

// Kinds of scheme: what the key of a map is.
enum : int32_t {
    kSchemeLayer = 0,    // the layer an object is on
    kSchemeLinetype = 1, // an object's linetype, or one of the special keys
    kSchemeColor = 2,    // an object's colour number as decimal text
    kSchemeBlock = 3,    // the name of the block being inserted
};
inline constexpr int kSchemeKindCount = 4;

// What a key without a map gets.
enum : int32_t {
    kUnknownIgnore = 0,
    kUnknownAsk = 1,
    kUnknownSpecific = 2,
};

// Keys of Linetype->Layer schemes that take text objects, dimensions or both, whatever
// their linetype; at most one of them is in force (the first of this order found).
inline constexpr const char* kKeyTextObjects = "*TEXT OBJECTS";
inline constexpr const char* kKeyDimensionObjects = "*DIMENSION OBJECTS";
inline constexpr const char* kKeyTextAndDimensionObjects = "*TEXT AND DIMENSION OBJECTS";

struct LayerScheme {
    int32_t m_nUnknownPolicy = kUnknownIgnore;
    std::string m_strUnknownValue;    // target of the policy kUnknownSpecific
    uint8_t m_bUnknownIsVariable = 0; // m_strUnknownValue names a LISP variable
    uint8_t m_bDefaultToByLayer = 1;  // moved objects also get colour and linetype BYLAYER
    int32_t m_nKind = kSchemeLayer;
    // From text (upper case) to target; a from text also in m_variables has as target the
    // name of a LISP variable whose value is the layer. Both maps change together.
    std::map<std::string, std::string> m_maps;
    std::map<std::string, bool> m_variables;
};

using SchemeTable = std::map<std::string, std::unique_ptr<LayerScheme>>;
// Names are keys as they are: letter case counts.
extern ModuleGlobal<SchemeTable> g_schemes;

void ConstructSchemesGlobals();
void DestroySchemesGlobals();

// "Layer->Layer" ... for the editor, "Layer" ... for the initialisation file; an unknown kind
// gives the first.
const char* SchemeKindLabel(int32_t nKind);
const char* SchemeKindKeyword(int32_t nKind);

// The scheme of that name, or null ("<None>", empty and unknown names name none).
LayerScheme* FindScheme(const std::string& name);

// True with target set when the scheme yields a layer for key; false (target untouched)
// when it does not. With the policy "Ask for new map" this asks the user (and may add the map).
bool LookupTarget(LayerScheme& scheme, const std::string& key, std::string& target);
// Replaces a LISP variable's name by its value when that value is a string.
void EvaluateVariable(std::string& text);

// Asks for the target of a key that has no map (the New Map dialog with the key fixed). True
// on OK with the target and whether it names a variable; the dialogs install it.
using AskNewMapFn = bool (*)(int32_t nKind, const std::string& key, std::string& target,
                             bool& bVariable);
extern AskNewMapFn g_pfnAskNewMap;
