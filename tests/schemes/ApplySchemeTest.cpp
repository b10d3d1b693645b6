// Schemes applied to drawings that the host reads from files: drawings made here with the
// host's writer, and copies of real ones. The insert action and the editor reactor run in
// the same process against the host's command processor.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/cad/CommandProcessor.h"
#include "platform/cad/Host.h"
#include "platform/cad/Lisp.h"
#include "platform/cad/aced.h"
#include "platform/cad/dbents.h"
#include "platform/cad/dbsymtb.h"
#include "platform/dwgdb/DwgWriter.h"
#include "platform/dwgdb/DwgWriterBuild.h"
#include "platform/win/UiThread.h"
#include "platform/win/Window.h"
#include "src/host/CommandReactor.h"
#include "src/insert/Insert.h"
#include "src/library/Directory.h"
#include "src/module/ModuleGlobals.h"
#include "src/schemes/ApplyScheme.h"
#include "src/schemes/Schemes.h"
#include "src/settings/Settings.h"
#include "tests/support/Drawings.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// One object of a block definition as the test sees it.
struct Item {
    // The host's dxfName, such as "LINE" or "TEXT". KindLayer matches it by its beginning, so a
    // shorter prefix is enough to find an object.
    std::string kind;
    double x = 0; // lines: the start's x, which tells them apart
    std::string layer;
    std::string linetype;
    // The number stored on the object itself, not the colour it is drawn in: 256 is BYLAYER and 0
    // is BYBLOCK.
    int color = 0;
};

// Runs schemes against a host without windows. A test writes a drawing with Write, registers a
// scheme with AddScheme and inserts the file through InsertWithScheme or InsertBlock. It then
// reads the result back from the host's current drawing with Definition and CurrentLayer. Command
// output and message boxes are collected in m_output and m_boxes, so a test can also assert that
// nothing was reported.
class ApplySchemeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The host is started once for the suite, so whatever a test changes in it has to be put
        // back by SetUp and TearDown.
        win::MarkUiThread();
        cad::HostOptions options;
        options.gui = false;
        cad::InitHost(options);
        cad::StartFirstDrawing();
    }

    void SetUp() override {
        // Blocks and layers are looked up in the current drawing, so names left by an earlier
        // insert must not be found there.
        cad::SwitchDrawing({});
        // Has to come before the next two lines, which already use g_settings and g_reactor.
        ConstructModuleGlobals();
        g_settings->ExistingBlockResolution = 2;
        FindEditor()->addReactor(g_reactor.Get());
        // The sink and the message box handler both capture this fixture, so TearDown must clear
        // them before the fixture is destroyed.
        cad::SetOutputSink([this](const std::string& text) { m_output += text; });
        win::SetMessageBoxHandler(
            [this](win::HWND, const std::string& text, const std::string& caption, win::UINT) {
                // Stored as "caption: text" and answered with OK at once, so a box never blocks
                // the run.
                m_boxes.push_back(caption + ": " + text);
                return win::IDOK;
            });
    }

    void TearDown() override {
        // A failed ASSERT leaves the test body early, perhaps with an insert still waiting for its
        // point. That command is ended first, while the reactor and the module's globals still
        // exist.
        ads_cancel();
        RestoreCurrentLayer();
        // The hook is a global that would otherwise outlive the test that set it.
        g_pfnAskNewMap = nullptr;
        // The reverse of SetUp: the reactor is taken from the editor before DestroyModuleGlobals
        // ends the globals that g_reactor belongs to.
        FindEditor()->removeReactor(g_reactor.Get());
        win::SetMessageBoxHandler(nullptr);
        cad::SetOutputSink(nullptr);
        DestroyModuleGlobals();
        cad::SwitchDrawing({});
    }

    // Registers a scheme under a name whose case is kept. The returned reference points into
    // g_schemes and holds until the same name is added again or the globals are destroyed.
    LayerScheme& AddScheme(const std::string& name, int32_t nKind,
                           std::map<std::string, std::string> maps, bool bByLayer = false) {
        auto& s = (*g_schemes)[name];
        // A scheme already under this name is replaced as a whole, so settings such as
        // m_nUnknownPolicy start again from their defaults.
        s = std::make_unique<LayerScheme>();
        s->m_nKind = nKind;
        s->m_maps = std::move(maps);
        s->m_bDefaultToByLayer = bByLayer;
        return *s;
    }

    // A failed write is only an EXPECT: the path is returned all the same, and the test goes on to
    // fail at the insert, with the writer's error already reported.
    std::string Write(dwg::DrawingBuilder& b, const std::string& name) {
        const std::string path = (m_root / (name + ".dwg")).string();
        std::string error;
        EXPECT_TRUE(dwg::WriteDwgFile(b.Database(), path, {}, &error)) << error;
        return path;
    }

    // Layers 0, WALLS and DEFPOINTS: lines at x 1 (WALLS, colour 5), 2 (0) and 3 (DEFPOINTS),
    // a text and a polyline with vertices on WALLS.
    std::string WallsDrawing() {
        // The builder's layer, colour and linetype stay set for the objects that follow, so the
        // order of these calls decides what each object carries.
        dwg::DrawingBuilder b;
        b.Layer("WALLS", 3);
        b.Layer("DEFPOINTS", 7);
        b.SetLayer("WALLS");
        b.SetColor(5);
        b.Line(1, 0, 1, 1);
        // Back to BYLAYER. Without it the text, the polyline and the later lines would carry
        // colour 5 as well.
        b.SetColor(256);
        b.Text(0, 5, 1, "WALL");
        b.Polyline2d({{0, 0, 0}, {5, 0, 0}, {5, 5, 0}}, false);
        b.SetLayer("0");
        b.Line(2, 0, 2, 1);
        b.SetLayer("DEFPOINTS");
        b.Line(3, 0, 3, 1);
        return Write(b, "walls");
    }

    // Linetype HIDDEN; layers HIDLAYER (HIDDEN), REDLAYER (colour 1), PLAIN, EMPTY (nothing on
    // it) and DEFPOINTS. Lines: 1 HIDDEN on PLAIN, 2 BYLAYER on HIDLAYER, 3 BYLAYER on PLAIN,
    // 4 BYBLOCK linetype and colour on REDLAYER, 5 colour 1 on PLAIN, 6 BYLAYER on REDLAYER,
    // 7 BYLAYER on DEFPOINTS; a text on PLAIN and a dimension on PLAIN.
    std::string MixedDrawing() {
        dwg::DrawingBuilder b;
        // A dash of 3 followed by a gap of 1.5; negative lengths are gaps.
        b.Linetype("HIDDEN", "Hidden _ _ _", {3, -1.5});
        b.Layer("HIDLAYER", 2, "HIDDEN");
        b.Layer("REDLAYER", 1);
        b.Layer("PLAIN", 4);
        b.Layer("EMPTY", 5);
        b.Layer("DEFPOINTS", 7);
        b.SetLayer("PLAIN");
        b.SetLinetype("HIDDEN");
        b.Line(1, 0, 1, 1);
        b.SetLinetype("");
        b.SetLayer("HIDLAYER");
        b.Line(2, 0, 2, 1);
        b.SetLayer("PLAIN");
        b.Line(3, 0, 3, 1);
        b.SetLayer("REDLAYER");
        b.SetLinetype("BYBLOCK");
        b.SetColor(0);
        b.Line(4, 0, 4, 1);
        b.SetLinetype("");
        b.SetColor(1);
        b.SetLayer("PLAIN");
        b.Line(5, 0, 5, 1);
        b.SetColor(256);
        b.SetLayer("REDLAYER");
        b.Line(6, 0, 6, 1);
        b.SetLayer("DEFPOINTS");
        b.Line(7, 0, 7, 1);
        b.SetLayer("PLAIN");
        b.Text(0, 5, 1, "NOTE");
        b.LinearDimension(0, -5, 10, -5, 2, 1);
        return Write(b, "mixed");
    }

    // The id is resolved in the current drawing; one that leads to no symbol table record gives an
    // empty name.
    static std::string NameOf(AcDbObjectId id) {
        auto* rec = dynamic_cast<AcDbSymbolTableRecord*>(acdbCurDwg()->objectOf(id));
        return rec ? rec->name() : "";
    }

    // x stays 0 for objects that are not lines, which is why Line checks the kind too. Colour and
    // linetype are taken as stored, so "BYLAYER" is not resolved to the layer's value.
    static Item ItemOf(AcDbEntity& e) {
        Item item;
        item.kind = e.dxfName();
        if (auto* line = dynamic_cast<AcDbLine*>(&e))
            item.x = line->startPoint().x;
        item.layer = NameOf(e.layerId());
        item.linetype = e.linetype();
        item.color = e.colorIndex();
        return item;
    }

    // The objects of the definition's own entities, and the sub-entities of polylines.
    static std::vector<Item> Definition(const std::string& block,
                                        std::vector<Item>* subs = nullptr) {
        // A name without a definition gives an empty list, which the tests use to show that
        // nothing was inserted.
        AcDbDatabase* db = acdbCurDwg();
        auto* table = dynamic_cast<AcDbBlockTable*>(db->objectOf(db->blockTableId()));
        AcDbObjectId id;
        std::vector<Item> items;
        if (table == nullptr || table->getAt(block, id) != Acad::eOk)
            return items;
        auto* rec = dynamic_cast<AcDbBlockTableRecord*>(db->objectOf(id));
        for (AcDbObjectId e : rec->entityIds()) {
            auto* ent = dynamic_cast<AcDbEntity*>(db->objectOf(e));
            // An erased object can still be listed in its block record, and counting it would
            // spoil the totals.
            if (ent == nullptr || ent->isErased())
                continue;
            items.push_back(ItemOf(*ent));
            // Vertices go to the separate list and do not count as items. The list is appended to,
            // not cleared, and holds the vertices of all polylines together.
            if (auto* complex = dynamic_cast<AcDbComplexEntity*>(ent); complex && subs)
                for (AcDbObjectId v : complex->subEntityIds())
                    if (auto* sub = dynamic_cast<AcDbEntity*>(db->objectOf(v)))
                        subs->push_back(ItemOf(*sub));
        }
        return items;
    }

    // The result points into the vector passed in, so that vector must outlive it. Comparing
    // doubles with == works because the x values are small whole numbers, which a double holds
    // exactly.
    static const Item* Line(const std::vector<Item>& items, double x) {
        for (const Item& item : items)
            if (item.kind == "LINE" && item.x == x)
                return &item;
        return nullptr;
    }
    // Returns a copy, so it can be called on a temporary such as LineLayer(Definition("W"), 1). A
    // missing line gives a text that matches no layer, and the comparison fails instead of a null
    // pointer being read.
    static std::string LineLayer(const std::vector<Item>& items, double x) {
        const Item* item = Line(items, x);
        return item ? item->layer : "(no line)";
    }
    // The first match wins, which is enough for drawings made here with one text and one
    // dimension. rfind from position 0 tests only the beginning of the kind.
    static std::string KindLayer(const std::vector<Item>& items, const std::string& kind) {
        for (const Item& item : items)
            if (item.kind.rfind(kind, 0) == 0)
                return item.layer;
        return "(no " + kind + ")";
    }

    // Finds a layer by name in the current drawing, null when there is none. The layer that is set
    // current is what Clayer returns.
    static AcDbLayerTableRecord* CurrentLayer(const std::string& name) {
        AcDbDatabase* db = acdbCurDwg();
        auto* table = dynamic_cast<AcDbLayerTable*>(db->objectOf(db->layerTableId()));
        AcDbObjectId id;
        if (table == nullptr || table->getAt(name, id) != Acad::eOk)
            return nullptr;
        return dynamic_cast<AcDbLayerTableRecord*>(db->objectOf(id));
    }
    static std::string Clayer() { return NameOf(acdbCurDwg()->clayer()); }

    // Must stay declared before m_root, which is initialised from it; members are initialised in
    // the order of their declaration.
    ptest::TempDir m_folder{"pt_schemes"};
    const fs::path m_root = m_folder.path();
    std::string m_output;
    std::vector<std::string> m_boxes;
};

TEST_F(ApplySchemeTest, LayerMapMovesTheLayersObjectsOntoANewLayerAndKeepsTheRest) {
    const std::string path = WallsDrawing();
    // The target is written in small letters on purpose: the layer is expected as A-WALL.
    AddScheme("Arch", kSchemeLayer, {{"WALLS", "a-wall"}});
    ASSERT_TRUE(InsertWithScheme(path, "WALLS-BLK", "Arch"));
    std::vector<Item> vertices;
    const auto items = Definition("WALLS-BLK", &vertices);
    // Three lines, the text and the polyline.
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(LineLayer(items, 1), "A-WALL");
    EXPECT_EQ(Line(items, 1)->color, 5) << "colours stay without the ByLayer option";
    EXPECT_EQ(KindLayer(items, "TEXT"), "A-WALL");
    EXPECT_EQ(KindLayer(items, "POLYLINE"), "A-WALL");
    // Without this an empty list would let the loop below pass with nothing checked.
    ASSERT_FALSE(vertices.empty());
    for (const Item& v : vertices)
        EXPECT_EQ(v.layer, "A-WALL") << "vertices follow their polyline";
    EXPECT_EQ(LineLayer(items, 2), "0");
    EXPECT_EQ(LineLayer(items, 3), "DEFPOINTS");

    AcDbLayerTableRecord* created = CurrentLayer("A-WALL");
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->name(), "A-WALL");
    // WALLS had colour 3, so 7 shows that A-WALL was made new and is not WALLS renamed.
    EXPECT_EQ(created->color().colorIndex(), 7);
    EXPECT_EQ(NameOf(created->linetypeObjectId()), "CONTINUOUS");
    EXPECT_EQ(CurrentLayer("WALLS"), nullptr);
    EXPECT_NE(CurrentLayer("DEFPOINTS"), nullptr);
    // front() is evaluated only when the expectation fails, and then the list has an element.
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
}

TEST_F(ApplySchemeTest, DefaultToByLayerGivesEveryObjectColourAndLinetypeByLayer) {
    const std::string path = MixedDrawing();
    AddScheme("All", kSchemeLayer, {{"PLAIN", "P"}}, true);
    ASSERT_TRUE(InsertWithScheme(path, "MIXED", "All"));
    const auto items = Definition("MIXED");
    // Seven lines, the text and the dimension make nine.
    ASSERT_GE(items.size(), 9u);
    for (const Item& item : items) {
        EXPECT_EQ(item.color, 256) << item.kind << " " << item.x;
        EXPECT_EQ(item.linetype, "BYLAYER") << item.kind << " " << item.x;
    }
    EXPECT_EQ(LineLayer(items, 1), "P");
    // A layer without a map keeps its objects, even though their colour and linetype were reset.
    EXPECT_EQ(LineLayer(items, 4), "REDLAYER");
}

TEST_F(ApplySchemeTest, LinetypeAndColourMapsTakeByLayerFromTheLayerAndLeaveByBlock) {
    const std::string path = MixedDrawing();
    struct Case {
        const char* name;
        int32_t nKind;
        std::map<std::string, std::string> maps;
        std::vector<std::pair<double, std::string>> lines;
        std::string text, dimension;
        std::set<std::string> layers; // of the current drawing after the insert
    } cases[] = {
        {"Hidden",
         kSchemeLinetype,
         {{"HIDDEN", "HID"}},
         {{1, "HID"}, {2, "HID"}, {3, "PLAIN"}, {4, "REDLAYER"}, {5, "PLAIN"}, {7, "DEFPOINTS"}},
         "PLAIN",
         "PLAIN",
         {"0", "HID", "PLAIN", "REDLAYER", "DEFPOINTS"}},
        {"Texts",
         kSchemeLinetype,
         {{kKeyTextObjects, "NOTES"}},
         {{1, "PLAIN"}, {2, "HIDLAYER"}},
         "NOTES",
         "PLAIN",
         {"0", "NOTES", "PLAIN", "HIDLAYER", "REDLAYER", "DEFPOINTS"}},
        {"Both",
         kSchemeLinetype,
         {{kKeyTextAndDimensionObjects, "ANNO"}},
         {{1, "PLAIN"}},
         "ANNO",
         "ANNO",
         {"0", "ANNO", "PLAIN", "HIDLAYER", "REDLAYER", "DEFPOINTS"}},
        {"Red",
         kSchemeColor,
         {{"1", "red-items"}},
         {{4, "REDLAYER"}, {5, "RED-ITEMS"}, {6, "RED-ITEMS"}, {2, "HIDLAYER"}, {7, "DEFPOINTS"}},
         "PLAIN",
         "PLAIN",
         {"0", "RED-ITEMS", "REDLAYER", "HIDLAYER", "PLAIN", "DEFPOINTS"}},
        {"Defpoints",
         kSchemeColor,
         {{"DEFPOINTS", "DP"}},
         {{7, "DP"}, {6, "REDLAYER"}},
         "PLAIN",
         "PLAIN",
         {}},
    };
    for (const Case& c : cases) {
        // The cases share the block name MIXED, so each needs a drawing that does not hold the
        // definition and layers of the case before.
        cad::SwitchDrawing({});
        m_boxes.clear();
        AddScheme(c.name, c.nKind, c.maps);
        ASSERT_TRUE(InsertWithScheme(path, "MIXED", c.name)) << c.name;
        const auto items = Definition("MIXED");
        for (const auto& [x, layer] : c.lines)
            EXPECT_EQ(LineLayer(items, x), layer) << c.name << " line " << x;
        EXPECT_EQ(KindLayer(items, "TEXT"), c.text) << c.name;
        EXPECT_EQ(KindLayer(items, "DIMENSION"), c.dimension) << c.name;
        if (!c.layers.empty()) {
            std::set<std::string> layers;
            // Only these names are looked up, so a layer outside the list would go unnoticed.
            // EMPTY is asked for but expected in no case: a layer without objects must not remain
            // after the insert.
            for (const char* name : {"0", "HID", "NOTES", "ANNO", "RED-ITEMS", "PLAIN", "HIDLAYER",
                                     "REDLAYER", "EMPTY", "DEFPOINTS"})
                if (CurrentLayer(name))
                    layers.insert(name);
            EXPECT_EQ(layers, c.layers) << c.name;
        }
        EXPECT_TRUE(m_boxes.empty()) << c.name << ": " << m_boxes.front();
    }
}

TEST_F(ApplySchemeTest, NoSchemeOrNoDrawingMeansNoDefinition) {
    const std::string path = WallsDrawing();
    AddScheme("Arch", kSchemeLayer, {{"WALLS", "A-WALL"}});
    // Neither this name nor the next two is a key in g_schemes. The fourth call has a valid scheme
    // but no file.
    EXPECT_FALSE(InsertWithScheme(path, "B1", "<None>"));
    EXPECT_FALSE(InsertWithScheme(path, "B2", ""));
    EXPECT_FALSE(InsertWithScheme(path, "B3", "arch")) << "scheme names keep their case";
    EXPECT_FALSE(InsertWithScheme((m_root / "missing.dwg").string(), "B4", "Arch"));
    EXPECT_TRUE(Definition("B1").empty() && Definition("B3").empty() && Definition("B4").empty());
    // A refused insert must not leave the scheme's target layer behind either.
    EXPECT_EQ(CurrentLayer("A-WALL"), nullptr);
}

TEST_F(ApplySchemeTest, ALayerThatStaysInUseIsReportedAndTheInsertGoesOn) {
    const std::string path = WallsDrawing();
    // An empty target names no layer the host accepts: the objects stay on WALLS.
    AddScheme("Broken", kSchemeLayer, {{"WALLS", ""}});
    ASSERT_TRUE(InsertWithScheme(path, "W", "Broken"));
    // One box for the layer, not one for each of the three objects that stay on it.
    EXPECT_EQ(m_boxes, (std::vector<std::string>{"Partorium: Could not erase layer WALLS"}));
    EXPECT_EQ(LineLayer(Definition("W"), 1), "WALLS");
}

TEST_F(ApplySchemeTest, AskForNewMapAsksForEachObjectUntilAMapIsGiven) {
    const std::string path = MixedDrawing();
    // The reference is used across both inserts; the scheme lives in g_schemes, so switching the
    // drawing does not touch it.
    LayerScheme& s = AddScheme("Ask", kSchemeColor, {});
    s.m_nUnknownPolicy = kUnknownAsk;
    // Static so that the lambda below can use them without a capture.
    static std::vector<std::string> s_asked;
    static bool s_bOk;
    s_asked.clear();
    g_pfnAskNewMap = [](int32_t, const std::string& key, std::string& to, bool& bVariable) {
        s_asked.push_back(key);
        // The target is filled in even when the answer is Cancel, so the first pass also proves
        // that a refused answer is not stored.
        to = "ASKED-" + key;
        bVariable = false;
        return s_bOk;
    };
    // Cancel: asked again for the next object of the same key; the objects stay.
    s_bOk = false;
    ASSERT_TRUE(InsertWithScheme(path, "C", "Ask"));
    EXPECT_EQ(std::count(s_asked.begin(), s_asked.end(), "1"), 2) << "lines 5 and 6";
    EXPECT_TRUE(s.m_maps.empty());
    EXPECT_EQ(LineLayer(Definition("C"), 5), "PLAIN");
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();

    // OK: the map is kept, so the same key is not asked again.
    s_asked.clear();
    s_bOk = true;
    // The first pass has already defined C in the old drawing.
    cad::SwitchDrawing({});
    ASSERT_TRUE(InsertWithScheme(path, "C", "Ask"));
    // The first of the two red lines brings the question and stores "1" to "ASKED-1"; the second
    // finds that map.
    EXPECT_EQ(std::count(s_asked.begin(), s_asked.end(), "1"), 1);
    EXPECT_EQ(s.m_maps.at("1"), "ASKED-1");
    const auto items = Definition("C");
    EXPECT_EQ(LineLayer(items, 5), "ASKED-1");
    EXPECT_EQ(LineLayer(items, 6), "ASKED-1");
}

TEST_F(ApplySchemeTest, BlockNameLayerIsCurrentDuringTheInsertAndRestoredAfterEndOrCancel) {
    const std::string path = WallsDrawing();
    fs::create_directories(m_root / "lib");
    fs::copy_file(path, m_root / "lib" / "door.dwg");
    auto pDirectory = std::make_unique<Directory>();
    pDirectory->m_strPath = (m_root / "lib").string();
    pDirectory->m_strScheme = "Doors";
    // Taken before the move below. Moving a unique_ptr leaves the object where it is, so the plain
    // pointer stays valid while g_directories owns the directory.
    g_pCurrentDirectory = pDirectory.get();
    g_directories->push_back(std::move(pDirectory));
    auto block = std::make_unique<Block>();
    block->m_strName = "door";
    // The key is in capitals although the block is named "door"; the layer switch further down has
    // to match them all the same.
    AddScheme("Doors", kSchemeBlock, {{"DOOR", "A-DOOR"}});
    ASSERT_TRUE(InsertWithScheme((m_root / "lib" / "door.dwg").string(), "DOOR", "Doors"));
    EXPECT_EQ(LineLayer(Definition("DOOR"), 1), "WALLS") << "the drawing is left as it is";

    ASSERT_EQ(Clayer(), "0");
    // Returns while the command still waits for its insertion point, which lets the test look at
    // the current layer in between. The insert ends only with the picked point or Escape, once
    // ProcessInput has run.
    ASSERT_EQ(InsertBlock(*block, false), 1) << m_output;
    EXPECT_EQ(Clayer(), "A-DOOR") << "created and current while the point is asked";
    ASSERT_NE(CurrentLayer("A-DOOR"), nullptr);
    EXPECT_EQ(CurrentLayer("A-DOOR")->color().colorIndex(), 7);
    cad::PickPoint(0, 0, 0);
    cad::ProcessInput();
    EXPECT_EQ(Clayer(), "0") << m_output;
    // The reference is on the mapped layer; the objects inside keep theirs.
    AcDbDatabase* db = acdbCurDwg();
    auto* model = dynamic_cast<AcDbBlockTableRecord*>(db->objectOf(db->modelSpaceId()));
    ASSERT_FALSE(model->entityIds().empty());
    // The reference just inserted is the last entity of model space.
    auto* ref = dynamic_cast<AcDbBlockReference*>(db->objectOf(model->entityIds().back()));
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(NameOf(ref->layerId()), "A-DOOR");
    EXPECT_EQ(LineLayer(Definition("DOOR"), 1), "WALLS");

    // Cancelled at the point prompt: the layer comes back too. Another existing current
    // layer is remembered, and the mapped layer is found whatever its case.
    AcDbObjectId other;
    {
        auto* table = dynamic_cast<AcDbLayerTable*>(db->objectOf(db->layerTableId()));
        // WALLS is in this drawing because the objects of DOOR lie on it.
        table->getAt("WALLS", other);
    }
    ASSERT_EQ(db->setClayer(other), Acad::eOk);
    (*g_schemes)["Doors"]->m_maps["DOOR"] = "a-door";
    ASSERT_EQ(InsertBlock(*block, false), 1) << m_output;
    // The target now reads "a-door", yet the layer made by the first insert is the one set
    // current.
    EXPECT_EQ(Clayer(), "A-DOOR");
    cad::PressEscape();
    cad::ProcessInput();
    // WALLS and not 0: what comes back is the layer that was current when this insert began.
    EXPECT_EQ(Clayer(), "WALLS");
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();

    // Another scheme kind, or none, changes no layer.
    g_pCurrentDirectory->m_strScheme = "<None>";
    ASSERT_EQ(InsertBlock(*block, false), 1);
    // Checked while the point is still being asked, when a block scheme would have switched the
    // layer.
    EXPECT_EQ(Clayer(), "WALLS");
    cad::PressEscape();
    cad::ProcessInput();
}

TEST_F(ApplySchemeTest, ARealDrawingsLayerMapThroughTheInsertAction) {
    PT_NEED_REAL_DRAWINGS();
    const fs::path real = ptest::RealDrawing("acs-sample_R14.dwg");
    fs::create_directories(m_root / "lib");
    // The copy is named after the block and lies in the directory's path, where the insert action
    // looks for it.
    fs::copy_file(real, m_root / "lib" / "sample.dwg");
    auto pDirectory = std::make_unique<Directory>();
    pDirectory->m_strPath = (m_root / "lib").string();
    pDirectory->m_strScheme = "Real";
    g_pCurrentDirectory = pDirectory.get();
    g_directories->push_back(std::move(pDirectory));
    AddScheme("Real", kSchemeLayer, {{"LAYER1", "MAPPED"}}, true);
    auto block = std::make_unique<Block>();
    block->m_strName = "sample";
    ASSERT_EQ(InsertBlock(*block, false), 1) << m_output;
    cad::PickPoint(0, 0, 0);
    cad::ProcessInput();
    const auto items = Definition("SAMPLE");
    // An empty definition would pass the loop below without a check.
    ASSERT_FALSE(items.empty());
    int nMapped = 0;
    for (const Item& item : items) {
        EXPECT_NE(item.layer, "LAYER1") << item.kind;
        nMapped += item.layer == "MAPPED";
        EXPECT_EQ(item.color, 256) << item.kind;
    }
    // Shows that the drawing had objects on LAYER1 at all; otherwise the checks in the loop would
    // prove nothing about the map.
    EXPECT_GT(nMapped, 0);
    EXPECT_EQ(CurrentLayer("LAYER1"), nullptr);
}

} // namespace

namespace {

TEST_F(ApplySchemeTest, ASampleLibraryPartByItsLayersLinetypes) {
    // Read from the build tree, so the sample library has to be built before this test runs.
    const fs::path part = fs::path(PT_BINARY_DIR) / "samples" / "bolt-m10x40-side.dwg";
    ASSERT_TRUE(fs::exists(part)) << part;
    AddScheme("Lines", kSchemeLinetype, {{"HIDDEN", "HID"}, {"CENTER", "CEN"}});
    ASSERT_TRUE(InsertWithScheme(part.string(), "BOLT", "Lines"));
    std::map<std::string, int> byLayer;
    // Keys are the first four letters of the kind and the layer, so an LWPOLYLINE on M-PART counts
    // under "LWPO M-PART".
    for (const Item& item : Definition("BOLT"))
        ++byLayer[item.kind.substr(0, 4) + " " + item.layer];
    // The whole map is compared, so an object too many or on an unexpected layer fails as surely
    // as a missing one.
    EXPECT_EQ(byLayer, (std::map<std::string, int>{{"LINE HID", 2},
                                                   {"LINE CEN", 1},
                                                   {"LINE M-PART", 2},
                                                   {"LWPO M-PART", 2},
                                                   {"DIME S-DIMS", 1}}));
    // Both layers must have lost their last object to HID and CEN and been erased.
    EXPECT_EQ(CurrentLayer("M-HIDD"), nullptr);
    EXPECT_EQ(CurrentLayer("M-CENT"), nullptr);
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
}

} // namespace
