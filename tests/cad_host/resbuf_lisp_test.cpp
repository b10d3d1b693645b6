// Result buffers, system variables, the small LISP and the file search.
#include "platform/cad/Host.h"
#include "platform/cad/Lisp.h"
#include "platform/cad/SysVars.h"
#include "platform/cad/ads.h"
#include "tests/support/TempDir.h"
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

TEST(ResBuf, BuildListCopiesValuesAndReleaseFreesTheWholeChain) {
    char text[] = "door";
    ads_point pt = {1, 2, 3};
    // Each value must have the C type its code calls for, as variable arguments are not converted
    // to fit: 70000L is a long for RTLONG. The last 0 ends the list, while RTNONE before it
    // becomes a node of its own.
    resbuf* rb = ads_buildlist(RTSTR, text, RTREAL, 2.5, RTSHORT, -1, RTLONG, 70000L, RT3DPOINT, pt,
                               RTNONE, 0);
    ASSERT_NE(rb, nullptr);
    text[0] = 'X'; // the chain owns its own copy
    EXPECT_EQ(rb->restype, RTSTR);
    EXPECT_STREQ(rb->resval.rstring, "door");
    resbuf* n = rb->rbnext;
    EXPECT_EQ(n->restype, RTREAL);
    EXPECT_DOUBLE_EQ(n->resval.rreal, 2.5);
    n = n->rbnext;
    EXPECT_EQ(n->restype, RTSHORT);
    EXPECT_EQ(n->resval.rint, -1);
    n = n->rbnext;
    EXPECT_EQ(n->restype, RTLONG);
    EXPECT_EQ(n->resval.rlong, 70000L);
    n = n->rbnext;
    EXPECT_EQ(n->restype, RT3DPOINT);
    EXPECT_DOUBLE_EQ(n->resval.rpoint[2], 3.0);
    n = n->rbnext;
    EXPECT_EQ(n->restype, RTNONE);
    EXPECT_EQ(n->rbnext, nullptr);
    // Releasing the head frees the nodes behind it and their strings, so n is dead from here on.
    EXPECT_EQ(ads_relrb(rb), RTNORM);
    // One bad code spoils the whole call: no chain with just "a" comes back.
    EXPECT_EQ(ads_buildlist(RTSTR, "a", 12345, 0), nullptr) << "unknown type code";
    resbuf* one = ads_newrb(RTNONE);
    EXPECT_EQ(one->restype, RTNONE);
    EXPECT_EQ(one->rbnext, nullptr);
    ads_relrb(one);
}

TEST(SysVars, DefaultsTypesAndReadOnlyVariables) {
    cad::ResetSysVars();
    struct {
        const char* name;
        short type;
        double value;
        // Used for string variables only; the other rows are compared through value.
        const char* text;
    } cases[] = {{"ACADVER", RTSTR, 0, "14.01"},    {"dimscale", RTREAL, 1.0, nullptr},
                 {"DBMOD", RTSHORT, 0, nullptr},    {"CMDDIA", RTSHORT, 1, nullptr},
                 {"FileDia", RTSHORT, 1, nullptr},  {"CMDECHO", RTSHORT, 1, nullptr},
                 {"TILEMODE", RTSHORT, 1, nullptr}, {"CLAYER", RTSTR, 0, "0"}};
    for (auto& c : cases) {
        resbuf rb{};
        ASSERT_EQ(ads_getvar(c.name, &rb), RTNORM) << c.name;
        EXPECT_EQ(rb.restype, c.type) << c.name;
        if (c.type == RTSTR) {
            EXPECT_STREQ(rb.resval.rstring, c.text);
            // ads_getvar hands out an allocated string, which the caller has to free.
            std::free(rb.resval.rstring);
        } else if (c.type == RTREAL) {
            EXPECT_DOUBLE_EQ(rb.resval.rreal, c.value);
        } else {
            EXPECT_EQ(rb.resval.rint, c.value) << c.name;
        }
    }
    resbuf missing{};
    EXPECT_EQ(ads_getvar("NOSUCHVAR", &missing), RTERROR);

    resbuf v{};
    v.restype = RTSHORT;
    v.resval.rint = 0;
    EXPECT_EQ(ads_setvar("cmddia", &v), RTNORM);
    EXPECT_EQ(cad::GetSysVarShort("CMDDIA"), 0);
    // v still holds the short 0 that CMDDIA took, so its type cannot be the cause of this refusal.
    EXPECT_EQ(ads_setvar("DBMOD", &v), RTERROR) << "read-only";
    v.restype = RTSTR;
    // The cast only satisfies the field's type. The literal does not belong to the buffer, so v
    // must never go to ads_relrb.
    v.resval.rstring = const_cast<char*>("1");
    // A string is not converted, even when it spells a number; an integer for a real variable,
    // below, is.
    EXPECT_EQ(ads_setvar("FILEDIA", &v), RTERROR) << "wrong type";
    EXPECT_EQ(cad::GetSysVarShort("FILEDIA"), 1);
    v.restype = RTSHORT;
    v.resval.rint = 48;
    EXPECT_EQ(ads_setvar("DIMSCALE", &v), RTNORM) << "an integer is taken for a real";
    resbuf d{};
    ads_getvar("DIMSCALE", &d);
    EXPECT_DOUBLE_EQ(d.resval.rreal, 48.0);
    // The host itself can raise DBMOD, which ads_setvar refuses to touch.
    cad::MarkDrawingModified(1);
    EXPECT_EQ(cad::GetSysVarShort("DBMOD"), 1);
    // The variables outlive the test, so the changed ones are put back for those that follow.
    cad::ResetSysVars();
}

// Gives the error text in place of a value, so one expected string covers both outcomes. Errors
// start with "; error:", and string values print with their quotes.
std::string Eval(const std::string& text) {
    cad::LispValue v;
    std::string error;
    if (!cad::LispEval(text, v, error))
        return error;
    return v.Print();
}

TEST(Lisp, AnExpressionEndsWhereItsParenthesesCloseOutsideStrings) {
    const size_t open = std::string::npos;
    struct {
        const char* text;
        // One past the closing parenthesis: "(setq a 1)" has 10 characters and gives 10. An
        // escaped quote does not end a string, but a quote after a pair of backslashes does.
        size_t end;
    } cases[] = {
        {"(setq a 1)", 10},       {"(setq a (+ 1 2)) rest", 16},
        {"(setq a", open},        {"(princ \"(\")", 11},
        {"(princ \")\"", open},   {"(princ \"\\\")\")", 13},
        {"(princ \"\\\\\")", 12}, {"", open},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cad::LispExpressionEnd(c.text), c.end) << c.text;
}

TEST(Lisp, FormsTheModuleReliesOn) {
    // Symbols and handlers are shared by the whole process, so whatever other tests left is
    // cleared first.
    cad::LispResetSymbols();
    cad::SetEntlastProvider(nullptr);
    cad::SetColorDialogHandler(nullptr);
    // The rows run in order and share their symbols: "mylayer" reads what the row before it set
    // under an upper-case name. With two pairs, setq returns the last value.
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"\"text\"", "\"text\""},
        {"12", "12"},
        {"1.5", "1.5"},
        {"nil", "nil"},
        {"(setq MYLAYER \"Walls\")", "\"Walls\""},
        {"mylayer", "\"Walls\""},
        {"(setq a 1 b \"x\")", "\"x\""},
        {"(entlast)", "nil"},
        {"(acad_colordlg 7)", "nil"}, // no dialog: as Cancel
        {"(getvar \"acadver\")", "\"14.01\""},
        {"(frob 1)", "; error: no function definition: FROB"},
        {"(setq a", "; error: malformed list on input"},
        {"(acad_colordlg \"red\")", "; error: bad argument type: \"red\""},
    };
    for (auto& c : cases)
        EXPECT_EQ(Eval(c.in), c.out) << c.in;

    // The first of the two numbers is what LISP prints, in hexadecimal: 0x1a becomes "1a".
    cad::SetEntlastProvider([](long(&n)[2]) {
        n[0] = 0x1a;
        n[1] = 0;
        return true;
    });
    EXPECT_EQ(Eval("(entlast)"), "<Entity name: 1a>");
    // Starts as true, so finding it false proves that the handler ran and was given the nil.
    bool sawMeta = true;
    cad::SetColorDialogHandler([&](int colour, bool allowMeta) {
        sawMeta = allowMeta;
        return colour + 1;
    });
    EXPECT_EQ(Eval("(acad_colordlg 7 nil)"), "8");
    EXPECT_FALSE(sawMeta);
    // The handler answers 256 + 1 = 257, which is no colour index.
    EXPECT_EQ(Eval("(acad_colordlg 256)"), "nil") << "out of range answers read as Cancel";
    cad::SetEntlastProvider(nullptr);
    // The handler refers to the local sawMeta and must not outlive it.
    cad::SetColorDialogHandler(nullptr);

    // Deep but balanced nesting. All that is asked for is an error text, in place of a stack that
    // overflows.
    std::string deep(5000, '(');
    EXPECT_NE(Eval(deep + std::string(5000, ')')).find("; error:"), std::string::npos);
}

TEST(Lisp, InvokeAndGetSymExchangeChains) {
    cad::LispResetSymbols();
    cad::SetColorDialogHandler([](int, bool) { return 3; });
    // The function's name comes first, then its arguments, as in (acad_colordlg 1 nil). RTNIL
    // takes no value, so the 0 ends the list.
    resbuf* args = ads_buildlist(RTSTR, "acad_colordlg", RTSHORT, 1, RTNIL, 0);
    resbuf* result = nullptr;
    ASSERT_EQ(ads_invoke(args, &result), RTNORM);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->restype, RTSHORT);
    EXPECT_EQ(result->resval.rint, 3);
    // The result is a chain of its own, and the caller releases both.
    ads_relrb(result);
    ads_relrb(args);
    cad::SetColorDialogHandler(nullptr);

    cad::LispValue v;
    std::string error;
    ASSERT_TRUE(cad::LispEval("(setq MYLAYER \"Doors\")", v, error));
    resbuf* value = nullptr;
    ASSERT_EQ(ads_getsym("mylayer", &value), RTNORM);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->restype, RTSTR);
    EXPECT_STREQ(value->resval.rstring, "Doors");
    // Released before the pointer is used again; the next ads_getsym overwrites it.
    ads_relrb(value);
    // An unset symbol is no error: the answer is a single RTNIL node, which has to be released
    // like any other.
    ASSERT_EQ(ads_getsym("UNSET", &value), RTNORM);
    EXPECT_EQ(value->restype, RTNIL);
    ads_relrb(value);
}

TEST(FindFile, SearchesTheCurrentFolderThenSupportAndReportsMissingFiles) {
    namespace fs = std::filesystem;
    const ptest::TempDir temp("cad_host_find");
    const fs::path& dir = temp.path();
    fs::create_directories(dir / "profile" / "support");
    std::ofstream(dir / "profile" / "support" / "partorium.ini") << "[x]\n";
    cad::HostOptions o;
    o.profileDir = (dir / "profile").string();
    // Replaces the options of the shared host, so that the new profile's "support" folder is
    // searched. They stay in force after the test.
    cad::InitHost(o);
    // ads_findfile is not told the size, so the buffer has to be long enough for whatever path it
    // finds.
    char result[512];
    ASSERT_EQ(ads_findfile("partorium.ini", result), RTNORM);
    EXPECT_EQ(fs::path(result), dir / "profile" / "support" / "partorium.ini");
    EXPECT_EQ(ads_findfile("partorium", result), RTERROR) << "no extension is added";
    EXPECT_EQ(ads_findfile("nowhere.ini", result), RTERROR);
    std::string full = (dir / "profile" / "support" / "partorium.ini").string();
    EXPECT_EQ(ads_findfile(full.c_str(), result), RTNORM);
    EXPECT_EQ(ads_findfile((dir / "partorium.ini").string().c_str(), result), RTERROR)
        << "a name with a folder is looked for only there";
}

} // namespace

#include "platform/cad/dbents.h"
#include "platform/cad/dbmain.h"
#include "platform/cad/dbsymtb.h"

namespace {

// Adds a layer by the usual order: open the table for writing, fill the record, add it, close
// both. Once added, the record belongs to the drawing, so it is closed and not deleted; left open,
// it would block later opens.
AcDbObjectId AddLayer(AcDbDatabase* db, const char* name) {
    AcDbLayerTable* table = nullptr;
    EXPECT_EQ(db->getLayerTable(table, AcDb::kForWrite), Acad::eOk);
    auto* rec = new AcDbLayerTableRecord;
    rec->setName(name);
    AcDbObjectId id;
    EXPECT_EQ(table->add(id, rec), Acad::eOk);
    rec->close();
    table->close();
    return id;
}

TEST(CurrentDrawing, ClayerAndEntlastComeFromTheDrawingThatEveryNewDrawingReplaces) {
    cad::InitHost(cad::HostOptions{});
    cad::StartFirstDrawing();
    AcDbDatabase* first = acdbCurDwg();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(cad::GetSysVarString("CLAYER"), "0");
    EXPECT_EQ(Eval("(entlast)"), "nil") << "a new drawing has no entities";

    AddLayer(first, "Walls");
    resbuf v{};
    v.restype = RTSTR;
    v.resval.rstring = const_cast<char*>("walls");
    EXPECT_EQ(ads_setvar("CLAYER", &v), RTNORM);
    // The name was found without regard to case, and the variable takes the spelling of the layer
    // table, not "walls" as given.
    EXPECT_EQ(cad::GetSysVarString("clayer"), "Walls");
    v.resval.rstring = const_cast<char*>("NoSuchLayer");
    EXPECT_EQ(ads_setvar("CLAYER", &v), RTERROR);
    // A name with no layer leaves the current one in place.
    EXPECT_EQ(cad::GetSysVarString("CLAYER"), "Walls");

    AcDbBlockTableRecord* space = nullptr;
    ASSERT_EQ(acdbOpenObject(space, first->modelSpaceId(), AcDb::kForWrite), Acad::eOk);
    auto* line = new AcDbLine(AcGePoint3d(0, 0, 0), AcGePoint3d(1, 1, 0));
    AcDbObjectId lineId;
    // From here the drawing owns the line, which is then only closed.
    ASSERT_EQ(space->appendAcDbEntity(lineId, line), Acad::eOk);
    line->close();
    space->close();
    long name[2];
    ASSERT_EQ(acdbGetAdsName(name, lineId), Acad::eOk);
    char want[64];
    // The entity's name differs from run to run, so the expected text is built from the id: the
    // first number in hexadecimal, as LISP prints it.
    std::snprintf(want, sizeof want, "<Entity name: %lx>", name[0]);
    EXPECT_EQ(Eval("(entlast)"), want);

    // The old drawing is replaced, so first and lineId must not be used after this line.
    cad::SwitchDrawing({});
    EXPECT_NE(acdbCurDwg(), nullptr);
    EXPECT_EQ(cad::GetSysVarString("CLAYER"), "0") << "the new drawing's own layer";
    EXPECT_EQ(Eval("(entlast)"), "nil");
}

} // namespace

#include <thread>

namespace {

TEST(Output, PrintingFromAnotherThreadReachesTheCommandLine) {
    std::string out;
    cad::SetOutputSink([&](const std::string& t) { out += t; });
    // no dispatcher installed: the text is written from the printing thread itself
    std::thread([] { ads_printf("from %s\n", "worker"); }).join();
    // The join above has finished the worker's writing before out is read. The sink refers to that
    // local and is removed before it goes.
    cad::SetOutputSink(nullptr);
    EXPECT_EQ(out, "from worker\n");
}

} // namespace
