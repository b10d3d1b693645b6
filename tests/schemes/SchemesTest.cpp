// The scheme table read from and written to "partorium.ini" by the settings load and save,
// and the lookup of a key's target layer with the host's LISP variables.
#include <gtest/gtest.h>

#include <string>

#include "platform/cad/Lisp.h"
#include "src/schemes/Schemes.h"
#include "tests/settings/SettingsEnv.h"

namespace {

using pt_test::ReadBytes;
using pt_test::WriteBytes;

// Adds to SettingsEnv the removal of the ask hook and of the LISP variables, which are global and
// would carry over into the next test.
class SchemesTest : public pt_test::SettingsEnv {
protected:
    void TearDown() override {
        g_pfnAskNewMap = nullptr;
        cad::LispResetSymbols();
        SettingsEnv::TearDown();
    }

    // A new run of the program: loads what the file holds.
    void Load() {
        StartSession();
        LoadSettings();
    }

    // Reports a missing scheme as a failure and hands out an empty one, so that the caller's
    // further checks run instead of dereferencing null. That object is shared between calls.
    static LayerScheme& Scheme(const std::string& name) {
        LayerScheme* p = FindScheme(name);
        EXPECT_NE(p, nullptr) << name;
        static LayerScheme none;
        return p ? *p : none;
    }
};

// What a folder with a chosen scheme and two schemes look like as this program writes them.
const char kTwoSchemes[] = "[Paths]\n"
                           "NumPaths=1\n"
                           "Path1=/lib/arch\n"
                           "[/lib/arch]\n"
                           "CurrentScheme=Arch\n"
                           "[Schemes]\n"
                           "NumSchemes=2\n"
                           "Scheme1=Arch\n"
                           "Scheme2=Mech\n"
                           "[Arch]\n"
                           "Type=Layer\n"
                           "DefaultToByLayer=Yes\n"
                           "UnknownType=Ignore\n"
                           "NumMaps=2\n"
                           "Map1=DOORS,A-DOOR\n"
                           "Map2=WALLS,Var:WALL_LYR\n"
                           "[Mech]\n"
                           "Type=Linetype\n"
                           "DefaultToByLayer=No\n"
                           "UnknownType=Specific\n"
                           "UnknownVal=Var:LYR\n"
                           "NumMaps=1\n"
                           "Map1=*TEXT OBJECTS,M-TEXT\n";

// Each scheme shows a different part of the reader: A the maps, B and C the unknown value with and
// without a prefix, D unknown keywords and E an empty section.
TEST_F(SchemesTest, MapsKindsPoliciesAndVariablePrefixesReadAsWritten) {
    WriteBytes(IniFile(), "[Schemes]\nNumSchemes=6\nScheme1=A\nScheme2=B\nScheme3=C\n"
                          "Scheme4=D\nScheme5=E\nScheme6=A\n"
                          "[A]\nType=linetype\nDefaultToByLayer=yes\nUnknownType=ask\nNumMaps=4\n"
                          "Map1=doors,A-DOOR\nMap2=hidden,var:MYLAYER\nMap3=NOCOMMA\n"
                          "Map4=x,y,z\n"
                          "[B]\nType=Color\nUnknownType=SPECIFIC\nUnknownVal=var:LYR\n"
                          "[C]\nType=Block\nDefaultToByLayer=Maybe\nUnknownType=Specific\n"
                          "UnknownVal=PLAIN\n"
                          "[D]\nType=Circle\nUnknownType=Never\nUnknownVal=LOST\n"
                          "[E]\n");
    Load();
    // Six entries name five schemes, as Scheme1 and Scheme6 are both A.
    ASSERT_EQ(g_schemes->size(), 5u);

    const LayerScheme& a = Scheme("A");
    EXPECT_EQ(a.m_nKind, kSchemeLinetype);
    EXPECT_TRUE(a.m_bDefaultToByLayer);
    EXPECT_EQ(a.m_nUnknownPolicy, kUnknownAsk);
    // A map is split at its first comma and the left part upper-cased: x,y,z gives X with the
    // target y,z. NOCOMMA has no comma, so all of it becomes the target and the key is empty.
    const std::map<std::string, std::string> maps = {
        {"DOORS", "A-DOOR"}, {"HIDDEN", "MYLAYER"}, {"", "NOCOMMA"}, {"X", "y,z"}};
    EXPECT_EQ(a.m_maps, maps);
    // The var: prefix is cut off whatever its case and kept as a flag: hidden,var:MYLAYER gives
    // HIDDEN with the target MYLAYER.
    EXPECT_EQ(a.m_variables, (std::map<std::string, bool>{{"HIDDEN", true}}));

    const LayerScheme& b = Scheme("B");
    EXPECT_EQ(b.m_nKind, kSchemeColor);
    EXPECT_FALSE(b.m_bDefaultToByLayer) << "an absent key reads as off";
    EXPECT_EQ(b.m_nUnknownPolicy, kUnknownSpecific);
    EXPECT_EQ(b.m_strUnknownValue, "LYR");
    EXPECT_TRUE(b.m_bUnknownIsVariable);

    const LayerScheme& c = Scheme("C");
    EXPECT_EQ(c.m_nKind, kSchemeBlock);
    // Maybe is not a yes, so it reads as off.
    EXPECT_FALSE(c.m_bDefaultToByLayer);
    EXPECT_EQ(c.m_strUnknownValue, "PLAIN");
    EXPECT_FALSE(c.m_bUnknownIsVariable);

    // Unknown keywords leave the defaults; the value is read only for "Specific".
    const LayerScheme& d = Scheme("D");
    EXPECT_EQ(d.m_nKind, kSchemeLayer);
    EXPECT_EQ(d.m_nUnknownPolicy, kUnknownIgnore);
    EXPECT_EQ(d.m_strUnknownValue, "");
    EXPECT_TRUE(Scheme("E").m_maps.empty());
}

TEST_F(SchemesTest, SchemesSurviveOpenAndCloseByteForByte) {
    WriteBytes(IniFile(), kTwoSchemes);
    Load();
    ASSERT_EQ(g_schemes->size(), 2u);
    ASSERT_EQ(g_directories->size(), 1u);
    EXPECT_EQ(g_directories->front()->m_strScheme, "Arch");
    // With false the save leaves the schemes in memory, so the second save below can write them
    // again.
    SaveSettings(false);
    const std::string once = ReadBytes(IniFile());
    EXPECT_NE(once.find("CurrentScheme=Arch\n"), std::string::npos);
    // The scheme sections come back exactly as they were.
    const std::string schemes = kTwoSchemes + std::string(kTwoSchemes).find("[Schemes]");
    // The expected text starts at [Schemes] and has to appear as one unbroken piece, with
    // sections, keys and maps in the same order.
    EXPECT_NE(once.find(schemes), std::string::npos) << once;
    // The final save releases the schemes, and the next run reads the same file again.
    SaveSettings(true);
    EXPECT_TRUE(g_schemes->empty());
    EXPECT_EQ(ReadBytes(IniFile()), once);
    Load();
    SaveSettings(true);
    EXPECT_EQ(ReadBytes(IniFile()), once);
}

TEST_F(SchemesTest, WritingSpellsKeywordsAndPrefixesItsOwnWay) {
    WriteBytes(IniFile(), "[Schemes]\nNumSchemes=1\nScheme1=S\n[S]\nType=linetype\n"
                          "UnknownType=specific\nUnknownVal=var:LYR\nNumMaps=1\n"
                          "Map1=hidden,var:MYLAYER\n");
    Load();
    SaveSettings(false);
    EXPECT_EQ(Ini("S", "Type"), "Linetype");
    // The input lacks this key; it reads as off and is written out as No.
    EXPECT_EQ(Ini("S", "DefaultToByLayer"), "No");
    EXPECT_EQ(Ini("S", "UnknownType"), "Specific");
    EXPECT_EQ(Ini("S", "UnknownVal"), "Var:LYR");
    EXPECT_EQ(Ini("S", "Map1"), "HIDDEN,Var:MYLAYER");
}

TEST_F(SchemesTest, DamagedSectionsReadWithoutHangingAndOtherSectionsStayIntact) {
    const std::string longName(300, 'N');
    // The counts claim far more entries than there are; a loop running up to them would take
    // billions of rounds.
    WriteBytes(IniFile(), "[Paths]\nNumPaths=1\nPath1=/lib\n[/lib]\nCurrentScheme=Big\n"
                          "[Schemes]\nNumSchemes=2147483647\nScheme1=Big\nScheme2=" +
                              longName +
                              "\nScheme4=Lost\n"
                              "[Big]\nType=Layer\nNumMaps=2000000000\n"
                              "Map1=A,B\nMap2=nocomma\n"
                              "[" +
                              longName +
                              "]\nType=Color\nNumMaps=1\nMap1=1,RED\n"
                              "[Other]\nKey=Value\n");
    // [Schemes] holds four keys, NumSchemes and three names, so the numbers 1 to 4 are tried:
    // Scheme3 is skipped and Scheme4 is still found.
    Load();
    // Names are read into 256 bytes: the long one loses its tail and its section.
    const std::string cut = longName.substr(0, 255);
    EXPECT_EQ(g_schemes->size(), 3u);
    EXPECT_NE(FindScheme("Lost"), nullptr) << "entries up to the count of keys are read";
    EXPECT_EQ(Scheme("Big").m_maps.size(), 2u);
    // No section bears the shortened name, so Type=Color isn't found and the kind stays at its
    // default.
    EXPECT_EQ(Scheme(cut).m_nKind, kSchemeLayer);
    EXPECT_EQ(FindScheme(""), nullptr) << "a missing Scheme3 makes no nameless scheme";
    SaveSettings(false);
    EXPECT_EQ(Ini("Schemes", "NumSchemes"), "3");
    // Maps are written in key order. The empty key sorts before A, so the two lines change places.
    EXPECT_EQ(Ini("Big", "Map1"), ",nocomma");
    EXPECT_EQ(Ini("Big", "Map2"), "A,B");
    EXPECT_EQ(Ini(longName.c_str(), "Map1"), "1,RED") << "the old section is left alone";
    EXPECT_EQ(Ini("Other", "Key"), "Value");
    EXPECT_EQ(Ini("/lib", "CurrentScheme"), "Big");
}

TEST_F(SchemesTest, LookupFollowsMapsVariablesAndTheUnknownPolicy) {
    LayerScheme s;
    s.m_maps = {{"WALLS", "A-WALL"}, {"HIDDEN", "MYLAYER"}, {"DIMS", "UNSET_LYR"}};
    // Both keys are flagged as variables, but UNSET_LYR gets no value below and so leads to the
    // fallback to its own name.
    s.m_variables = {{"HIDDEN", true}, {"DIMS", true}};
    cad::LispValue v;
    v.kind = cad::LispValue::Kind::Str;
    v.s = "HID-FROM-LISP";
    cad::LispSetSymbol("MYLAYER", v);
    cad::LispValue n;
    n.kind = cad::LispValue::Kind::Int;
    n.i = 12;
    cad::LispSetSymbol("NUMBER_LYR", n);

    // The policy matters for keys without a map. The last row uses 7, outside the named policies,
    // and expects a miss, as with Ignore.
    struct Case {
        int32_t policy;
        std::string unknownValue;
        bool bVariable;
        std::string key;
        bool bFound;
        std::string target;
    } cases[] = {
        {kUnknownIgnore, "", false, "WALLS", true, "A-WALL"},
        {kUnknownIgnore, "", false, "walls", false, "untouched"}, // keys compare exactly
        {kUnknownIgnore, "", false, "HIDDEN", true, "HID-FROM-LISP"},
        {kUnknownIgnore, "", false, "DIMS", true, "UNSET_LYR"}, // unset: its own name
        {kUnknownSpecific, "DEFAULT", false, "OTHER", true, "DEFAULT"},
        {kUnknownSpecific, "MYLAYER", true, "OTHER", true, "HID-FROM-LISP"},
        {kUnknownSpecific, "NUMBER_LYR", true, "OTHER", true, "NUMBER_LYR"}, // not a string
        {7, "DEFAULT", false, "OTHER", false, "untouched"},
    };
    for (const Case& c : cases) {
        s.m_nUnknownPolicy = c.policy;
        s.m_strUnknownValue = c.unknownValue;
        s.m_bUnknownIsVariable = c.bVariable;
        // Set anew for each case, to show that a failed lookup leaves the output string as it was.
        std::string target = "untouched";
        EXPECT_EQ(LookupTarget(s, c.key, target), c.bFound) << c.key;
        EXPECT_EQ(target, c.target) << c.key;
    }
}

TEST_F(SchemesTest, AskForNewMapAsksUntilAMapIsGiven) {
    LayerScheme s;
    s.m_nKind = kSchemeColor;
    s.m_nUnknownPolicy = kUnknownAsk;
    // The hook's lambda captures nothing, so what it shares with the test has to be static.
    static int s_nAsked;
    static bool s_bAnswer;
    // A static keeps its value when the test is repeated in one process, so the count is set back
    // here.
    s_nAsked = 0;
    // Fills in both outputs even when it returns false, so the checks can show that a refused
    // answer isn't stored.
    g_pfnAskNewMap = [](int32_t nKind, const std::string& key, std::string& to, bool& bVariable) {
        ++s_nAsked;
        EXPECT_EQ(nKind, kSchemeColor);
        EXPECT_EQ(key, "1");
        to = "MYLAYER";
        bVariable = true;
        return s_bAnswer;
    };
    std::string target = "untouched";
    s_bAnswer = false;
    EXPECT_FALSE(LookupTarget(s, "1", target));
    EXPECT_FALSE(LookupTarget(s, "1", target));
    EXPECT_EQ(s_nAsked, 2);
    EXPECT_TRUE(s.m_maps.empty());
    EXPECT_EQ(target, "untouched");

    cad::LispValue v;
    v.kind = cad::LispValue::Kind::Str;
    v.s = "EVALUATED";
    cad::LispSetSymbol("MYLAYER", v);
    s_bAnswer = true;
    // Asks for the third time. The map is stored as a variable, yet this lookup returns the
    // entered name and not its value.
    EXPECT_TRUE(LookupTarget(s, "1", target));
    EXPECT_EQ(target, "MYLAYER") << "the asking lookup takes the text as entered";
    // Now the stored map answers: the variable is evaluated and the hook isn't called, so the
    // count stays at three.
    EXPECT_TRUE(LookupTarget(s, "1", target));
    EXPECT_EQ(target, "EVALUATED");
    EXPECT_EQ(s_nAsked, 3);
    EXPECT_EQ(s.m_variables.count("1"), 1u);
}

} // namespace
