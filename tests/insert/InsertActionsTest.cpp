// The insert, external reference, open and catalog actions and their completion by the editor
// reactor, run in one process with the real host library: its command processor carries out
// the commands the actions start, and the reactor hears their ends as the host reports them.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/cad/CommandProcessor.h"
#include "platform/cad/Host.h"
#include "platform/cad/SysVars.h"
#include "platform/cad/aced.h"
#include "platform/cad/dbents.h"
#include "platform/cad/dbsymtb.h"
#include "platform/win/UiThread.h"
#include "platform/win/Window.h"
#include "src/host/CommandReactor.h"
#include "src/host/HostGlobals.h"
#include "src/host/Lifecycle.h"
#include "src/insert/Insert.h"
#include "src/insert/ResBufList.h"
#include "src/library/Directory.h"
#include "src/module/ModuleGlobals.h"
#include "src/settings/Settings.h"
#include "tests/support/CommaLocale.h"
#include "tests/support/Drawings.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// ldwg-r14-v.dwg: 16 lines and a text in model space, INSBASE (0.626539534, 3.3123224633).
constexpr const char* kDoorSource = "ldwg-r14-v.dwg";
constexpr int kDoorEntities = 17;
constexpr const char* kCircleSource = "ngis-circle_R14.dwg";

int g_nBrowserRuns = 0;

// Stands in for the module's PARTORIUM so that a reopened browser is counted.
class CBrowserCommand : public cad::Command {
public:
    cad::Step Start(cad::CommandContext&) override {
        ++g_nBrowserRuns;
        return cad::Step::End;
    }
    cad::Step Feed(cad::CommandContext&, const cad::Input&) override { return cad::Step::End; }
};

class InsertActionsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        win::MarkUiThread();
        cad::HostOptions options;
        options.gui = false;
        options.catalog = true;
        cad::InitHost(options);
        cad::StartFirstDrawing();
        cad::RegisterCommand("PARTORIUM", [] { return std::make_unique<CBrowserCommand>(); });
    }
    static void TearDownTestSuite() { cad::UnregisterCommand("PARTORIUM"); }

    void SetUp() override {
        PT_NEED_REAL_DRAWINGS();
        m_root = m_dir.path();
        m_lib = m_root / "lib";
        fs::create_directories(m_lib);
        // Writable copies: one test truncates its copy.
        ptest::CopyDrawing(ptest::RealDrawingsDir() / kDoorSource, m_lib / "Door Frame.dwg");
        ptest::CopyDrawing(ptest::RealDrawingsDir() / kCircleSource, m_lib / "circle.dwg");

        cad::SwitchDrawing({});
        cad::SetSysVarShort("CMDECHO", 1);
        ConstructModuleGlobals();
        g_settings->ExistingBlockResolution = 2;
        auto pDirectory = std::make_unique<Directory>();
        pDirectory->m_strPath = m_lib.string();
        m_pDirectory = pDirectory.get();
        g_directories->push_back(std::move(pDirectory));
        g_pCurrentDirectory = m_pDirectory;
        FindEditor()->addReactor(g_reactor.Get());
        g_nBrowserRuns = 0;
        cad::SetOutputSink([this](const std::string& text) { m_output += text; });
        win::SetMessageBoxHandler(
            [this](win::HWND, const std::string& text, const std::string&, win::UINT) {
                m_boxes.push_back(text);
                return m_nAnswer;
            });
    }

    void TearDown() override {
        ads_cancel();
        FindEditor()->removeReactor(g_reactor.Get());
        win::SetMessageBoxHandler(nullptr);
        cad::SetOutputSink(nullptr);
        DestroyModuleGlobals();
        cad::SwitchDrawing({});
    }

    // Blocks live as long as the test's library.
    Block& MakeBlock(const std::string& name) {
        m_blocks.push_back(std::make_unique<Block>());
        m_blocks.back()->m_strName = name;
        return *m_blocks.back();
    }

    static void Type(const std::string& text) {
        cad::TypeText(text);
        cad::ProcessInput();
    }
    static void Pick(double x, double y) {
        cad::PickPoint(x, y, 0);
        cad::ProcessInput();
    }
    static void Escape() {
        cad::PressEscape();
        cad::ProcessInput();
    }

    static AcDbDatabase* Db() { return acdbCurDwg(); }

    static int RunCmd(const std::vector<std::string>& args) {
        CResBufList list;
        for (const std::string& arg : args)
            list.AddString(arg);
        list.AddNone();
        return ads_cmd(list.Head());
    }

    static AcDbBlockTableRecord* BlockRecord(const std::string& name) {
        auto* table = dynamic_cast<AcDbBlockTable*>(Db()->objectOf(Db()->blockTableId()));
        AcDbObjectId id;
        if (table == nullptr || table->getAt(name, id) != Acad::eOk)
            return nullptr;
        return dynamic_cast<AcDbBlockTableRecord*>(Db()->objectOf(id));
    }

    static int LiveEntities(const AcDbBlockTableRecord* pBlock) {
        int n = 0;
        for (AcDbObjectId id : pBlock->entityIds()) {
            AcDbObject* p = Db()->objectOf(id);
            if (p != nullptr && !p->isErased() && !dynamic_cast<AcDbBlockBegin*>(p) &&
                !dynamic_cast<AcDbBlockEnd*>(p))
                ++n;
        }
        return n;
    }

    // Live references to the named block in model space.
    static std::vector<AcDbBlockReference*> References(const std::string& name) {
        std::vector<AcDbBlockReference*> refs;
        auto* space = dynamic_cast<AcDbBlockTableRecord*>(Db()->objectOf(Db()->modelSpaceId()));
        for (AcDbObjectId id : space->entityIds()) {
            auto* ref = dynamic_cast<AcDbBlockReference*>(Db()->objectOf(id));
            if (ref == nullptr || ref->isErased())
                continue;
            auto* block =
                dynamic_cast<AcDbBlockTableRecord*>(Db()->objectOf(ref->blockTableRecord()));
            if (block != nullptr && acdbNamesEqual(block->name(), name))
                refs.push_back(ref);
        }
        return refs;
    }

    static int ModelSpaceEntities() {
        return LiveEntities(
            dynamic_cast<AcDbBlockTableRecord*>(Db()->objectOf(Db()->modelSpaceId())));
    }

    bool Printed(const std::string& text) const { return m_output.find(text) != std::string::npos; }

    static bool NothingPending() {
        return !g_bCommandPending && !g_bExplodePending && !g_bMultiplePending && !g_bReopenPending;
    }

    ptest::TempDir m_dir{"pt_insert"};
    fs::path m_root, m_lib;
    Directory* m_pDirectory = nullptr;
    std::string m_output;
    std::vector<std::string> m_boxes;
    int m_nAnswer = win::IDYES;
    std::vector<std::unique_ptr<Block>> m_blocks;
};

struct ArgumentCase {
    const char* folderEnd; // appended to the library folder
    int scaleMode;
    bool promptRotation;
    double rotation;
    std::vector<std::string> echoed; // inputs the host received after the target
    std::string lastInsert;          // with the block name
};

TEST_F(InsertActionsTest, ArgumentsAndRepeatTextFollowTheFolderOptions) {
    cad::SetSysVarReal("DIMSCALE", 48.0);
    const ArgumentCase cases[] = {
        {"", 0, false, 0.0, {"_scale", "1", "_rotate", "0"}, " _scale 1 _rotate 0.000000\n"},
        {"/",
         1,
         false,
         30.0,
         {"_scale", "48", "_rotate", "30"},
         " _scale 48.000000 _rotate 30.000000\n"},
        {"", 2, true, 0.0, {}, "\n"},
        {"/", 2, false, 90.0, {"_rotate", "90"}, " _rotate 90.000000\n"},
    };
    for (const ArgumentCase& c : cases) {
        SCOPED_TRACE(c.scaleMode);
        ads_cancel();
        cad::SwitchDrawing({});
        m_output.clear();
        m_pDirectory->m_strPath = m_lib.string() + c.folderEnd;
        m_pDirectory->m_nScaleMode = c.scaleMode;
        m_pDirectory->m_bPromptRotation = c.promptRotation;
        m_pDirectory->m_dRotation = c.rotation;
        Block& block = MakeBlock("Door Frame");
        ASSERT_EQ(InsertBlock(block, false), 1) << m_output;
        // One separator whatever the folder ends with; the spaces make a name=path target.
        const std::string target = "Door_Frame=" + m_lib.string() + "/Door Frame.dwg";
        EXPECT_TRUE(Printed("Block name (or ?) <>: " + target + "\n")) << m_output;
        size_t at = m_output.find(target);
        for (const std::string& input : c.echoed) {
            at = m_output.find(": " + input + "\n", at);
            EXPECT_NE(at, std::string::npos) << input << "\n" << m_output;
        }
        // The host then waits for the point, and only for it when nothing is prompted.
        EXPECT_EQ(cad::CurrentPrompt(), "Insertion point: ");
        EXPECT_EQ(*g_strLastInsert, "._insert Door_Frame\n" + c.lastInsert);
        Pick(1, 2);
        if (c.scaleMode == 2) {
            EXPECT_EQ(cad::CurrentPrompt(), "X scale factor <1> / Corner / XYZ: ");
            Type("\n\n");
        }
        if (c.promptRotation)
            Type("\n");
        EXPECT_TRUE(cad::IsCommandIdle());
        ASSERT_EQ(References("Door_Frame").size(), 1u) << m_output;
    }
    cad::SetSysVarReal("DIMSCALE", 1.0);
}

// The repeat text is typed on the host's command line, where "1,5" would be two numbers.
TEST_F(InsertActionsTest, TheRepeatTextKeepsItsDecimalPointsInACommaLocale) {
    ptest::CommaLocale comma;
    ASSERT_TRUE(comma.Active()) << "localedef is needed to make a comma locale";
    cad::SetSysVarReal("DIMSCALE", 2.5);
    m_pDirectory->m_nScaleMode = 1;
    m_pDirectory->m_dRotation = 12.5;
    m_pDirectory->m_bMultiple = 1;
    Block& block = MakeBlock("circle");
    ASSERT_EQ(InsertBlock(block, false), 1) << m_output;
    EXPECT_EQ(*g_strLastInsert, "._insert circle\n _scale 2.500000 _rotate 12.500000\n");
    Pick(0, 0);
    // Typed again: the second reference has the same scale and angle.
    Pick(5, 0);
    Escape();
    const auto refs = References("circle");
    ASSERT_EQ(refs.size(), 2u) << m_output;
    EXPECT_NEAR(refs[1]->rotation(), 12.5 * 3.14159265358979 / 180, 1e-12);
    EXPECT_EQ(refs[1]->scaleFactors().sx, 2.5);
    cad::SetSysVarReal("DIMSCALE", 1.0);
}

TEST_F(InsertActionsTest, ARealDrawingBecomesABlockPlacedWhereThePointWasGiven) {
    m_pDirectory->m_dRotation = 90;
    Block& block = MakeBlock("Door Frame");
    ASSERT_EQ(InsertBlock(block, false), 1);
    Pick(10, 20);
    const AcDbBlockTableRecord* pBlock = BlockRecord("Door_Frame");
    ASSERT_NE(pBlock, nullptr);
    EXPECT_EQ(LiveEntities(pBlock), kDoorEntities);
    EXPECT_NEAR(pBlock->origin().x, 0.626539534, 1e-9);
    EXPECT_NEAR(pBlock->origin().y, 3.3123224633, 1e-9);
    auto refs = References("Door_Frame");
    ASSERT_EQ(refs.size(), 1u);
    EXPECT_EQ(refs[0]->position(), AcGePoint3d(10, 20, 0));
    EXPECT_NEAR(refs[0]->rotation(), 3.14159265358979 / 2, 1e-12);
    EXPECT_EQ(refs[0]->layer(), cad::GetSysVarString("CLAYER"));
    EXPECT_NE(cad::GetSysVarShort("DBMOD"), 0);
    EXPECT_EQ(cad::GetSysVarString("INSNAME"), "Door_Frame");
    EXPECT_TRUE(NothingPending());
    EXPECT_TRUE(g_bBlockExisted);
}

struct SequenceCase {
    const char* name;
    bool explode, multiple;
    int placements;    // points given before the Escape (0: no Escape needed)
    int references;    // references of the block left in model space
    int looseEntities; // exploded parts in model space
};

TEST_F(InsertActionsTest, OptionSequencesEndInTheirStates) {
    const SequenceCase cases[] = {
        {"none", false, false, 1, 1, 0},
        {"explode", true, false, 1, 0, kDoorEntities},
        {"multiple", false, true, 3, 3, 0},
        {"explode and multiple", true, true, 2, 0, 2 * kDoorEntities},
    };
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        ads_cancel();
        cad::SwitchDrawing({});
        m_output.clear();
        m_pDirectory->m_bExplode = c.explode;
        m_pDirectory->m_bMultiple = c.multiple;
        Block& block = MakeBlock("Door Frame");
        ASSERT_EQ(InsertBlock(block, false), 1);
        for (int i = 0; i < c.placements; ++i)
            Pick(i * 10.0, 0);
        if (c.multiple) {
            // The insert was typed again and waits; only a cancel ends the sequence.
            EXPECT_EQ(cad::CurrentPrompt(), "Insertion point: ") << m_output;
            EXPECT_TRUE(g_bCommandPending);
            Escape();
        }
        EXPECT_TRUE(cad::IsCommandIdle()) << m_output;
        EXPECT_TRUE(NothingPending()) << m_output;
        EXPECT_EQ(static_cast<int>(References("Door_Frame").size()), c.references) << m_output;
        EXPECT_EQ(ModelSpaceEntities(), c.references + c.looseEntities) << m_output;
        // Placed once at least, so the definition stays.
        EXPECT_TRUE(BlockDefined("Door_Frame"));
        EXPECT_EQ(g_nBrowserRuns, 0);
    }
}

// The explode of an explode-and-multiple sequence that fails or is cancelled ends the whole
// sequence: a later insert without Explode must not be exploded.
TEST_F(InsertActionsTest, AStoppedExplodeEndsTheSequenceAndLeavesNothingPending) {
    for (bool bFailed : {true, false}) {
        SCOPED_TRACE(bFailed ? "failed" : "cancelled");
        ads_cancel();
        cad::SwitchDrawing({});
        m_pDirectory->m_bExplode = 1;
        m_pDirectory->m_bMultiple = 1;
        Block& block = MakeBlock("Door Frame");
        ASSERT_EQ(InsertBlock(block, false), 1);
        Pick(0, 0);
        ASSERT_TRUE(g_bExplodePending && g_bMultiplePending);
        if (bFailed)
            g_reactor->commandFailed("EXPLODE");
        else
            g_reactor->commandCancelled("EXPLODE");
        EXPECT_TRUE(NothingPending());
        ads_cancel();

        m_pDirectory->m_bExplode = 0;
        m_pDirectory->m_bMultiple = 0;
        ASSERT_EQ(InsertBlock(block, false), 1);
        Pick(20, 0);
        EXPECT_TRUE(cad::IsCommandIdle()) << m_output;
        EXPECT_EQ(References("Door_Frame").size(), 1u) << m_output;
        EXPECT_TRUE(NothingPending());
    }
}

TEST_F(InsertActionsTest, RepeatFromTheBrowserReopensItAfterTheEndOrACancel) {
    m_pDirectory->m_bRepeat = 1;
    Block& block = MakeBlock("circle");
    ASSERT_EQ(InsertBlock(block, true), 1);
    Pick(0, 0);
    EXPECT_EQ(g_nBrowserRuns, 1);
    EXPECT_TRUE(NothingPending());

    // Cancelled at the point: the new definition goes, the browser still comes back.
    cad::SwitchDrawing({});
    ASSERT_EQ(InsertBlock(block, true), 1);
    EXPECT_TRUE(BlockDefined("circle"));
    Escape();
    EXPECT_EQ(g_nBrowserRuns, 2);
    EXPECT_FALSE(BlockDefined("circle"));
    EXPECT_TRUE(NothingPending());

    // From PTIns the option does not apply.
    ASSERT_EQ(InsertBlock(block, false), 1);
    Pick(0, 0);
    EXPECT_EQ(g_nBrowserRuns, 2);

    // Explode with repeat: the browser comes after the explode.
    m_pDirectory->m_bExplode = 1;
    ASSERT_EQ(InsertBlock(block, true), 1);
    Pick(5, 5);
    EXPECT_EQ(g_nBrowserRuns, 3);
    EXPECT_EQ(References("circle").size(), 1u); // the first one, from PTIns
    EXPECT_TRUE(NothingPending());
}

// The browser comes back once, after the whole sequence: a multiple insert ends only at the
// Escape, an external reference when it is attached.
TEST_F(InsertActionsTest, RepeatWithMultipleOrAnExternalReferenceReopensTheBrowserOnceAtTheEnd) {
    m_pDirectory->m_bRepeat = 1;
    m_pDirectory->m_bMultiple = 1;
    Block& block = MakeBlock("circle");
    ASSERT_EQ(InsertBlock(block, true), 1);
    Pick(0, 0);
    Pick(5, 0);
    EXPECT_EQ(g_nBrowserRuns, 0) << m_output;
    Escape();
    EXPECT_EQ(g_nBrowserRuns, 1) << m_output;
    EXPECT_EQ(References("circle").size(), 2u);
    EXPECT_TRUE(NothingPending());

    m_pDirectory->m_bMultiple = 0;
    Block& door = MakeBlock("Door Frame");
    EXPECT_EQ(XrefBlock(door), 1);
    EXPECT_EQ(g_nBrowserRuns, 1);
    Pick(3, 4);
    EXPECT_EQ(g_nBrowserRuns, 2) << m_output;
    EXPECT_EQ(References("Door_Frame").size(), 1u);
    EXPECT_TRUE(NothingPending());
}

// Only a cancel takes back the definition a new insert made; a failure (the host's own error)
// leaves it, as it may be in use elsewhere by then.
TEST_F(InsertActionsTest, AFailedInsertKeepsTheNewDefinitionACancelledOneErasesIt) {
    for (bool bFailed : {true, false}) {
        SCOPED_TRACE(bFailed ? "failed" : "cancelled");
        ads_cancel();
        cad::SwitchDrawing({});
        Block& block = MakeBlock("circle");
        ASSERT_EQ(InsertBlock(block, false), 1);
        ASSERT_TRUE(BlockDefined("circle"));
        ASSERT_FALSE(g_bBlockExisted);
        if (bFailed)
            g_reactor->commandFailed("INSERT");
        else
            g_reactor->commandCancelled("INSERT");
        EXPECT_EQ(BlockDefined("circle"), bFailed);
        EXPECT_TRUE(NothingPending());
    }
}

TEST_F(InsertActionsTest, CancellingKeepsWhatExistedOrWasPlaced) {
    // An existing block cancelled at the point keeps its definition.
    Block& block = MakeBlock("circle");
    ASSERT_EQ(InsertBlock(block, false), 1);
    Pick(0, 0);
    ASSERT_EQ(InsertBlock(block, false), 1);
    EXPECT_TRUE(g_bBlockExisted);
    Escape();
    EXPECT_TRUE(BlockDefined("circle"));
    EXPECT_EQ(References("circle").size(), 1u);

    // Multiple of a new block: the first placement keeps it through the later cancel.
    cad::SwitchDrawing({});
    m_pDirectory->m_bMultiple = 1;
    ASSERT_EQ(InsertBlock(block, false), 1);
    EXPECT_FALSE(g_bBlockExisted);
    Pick(0, 0);
    Escape();
    EXPECT_TRUE(BlockDefined("circle"));
    EXPECT_EQ(References("circle").size(), 1u);
    EXPECT_TRUE(NothingPending());
}

TEST_F(InsertActionsTest, AFailedInsertSaysSoAndErasesNothing) {
    fs::remove(m_lib / "circle.dwg");
    Block& block = MakeBlock("circle");
    EXPECT_EQ(InsertBlock(block, false), 0);
    EXPECT_EQ(m_boxes, std::vector<std::string>{"This file cannot be inserted."});
    EXPECT_TRUE(Printed("Can't find file in search path")) << m_output;
    EXPECT_TRUE(NothingPending());
    EXPECT_TRUE(cad::IsCommandIdle());

    // A failed redefinition of an existing block leaves the block as it was.
    m_boxes.clear();
    fs::copy_file(m_lib / "Door Frame.dwg", m_lib / "circle.dwg");
    ASSERT_EQ(InsertBlock(block, false), 1);
    Pick(0, 0);
    fs::resize_file(m_lib / "circle.dwg", 100);
    EXPECT_EQ(InsertBlock(block, false), 0);
    EXPECT_TRUE(BlockDefined("circle"));
    EXPECT_EQ(LiveEntities(BlockRecord("circle")), kDoorEntities);
    EXPECT_EQ(References("circle").size(), 1u);
}

TEST_F(InsertActionsTest, ExistingBlocksAreRedefinedByTheResolution) {
    // "circle" first defined from the door drawing, so a redefinition shows in its contents.
    ASSERT_EQ(
        RunCmd({"._insert", "circle=" + (m_lib / "Door Frame.dwg").string(), "0,0", "", "", ""}),
        RTNORM);
    ASSERT_EQ(LiveEntities(BlockRecord("circle")), kDoorEntities);
    Block& block = MakeBlock("circle");
    m_pDirectory->m_nScaleMode = 0;

    // Answered No: the existing definition is inserted by its name; the file is not read.
    g_settings->ExistingBlockResolution = 0;
    m_nAnswer = win::IDNO;
    ASSERT_EQ(InsertBlock(block, false), 1);
    Pick(0, 0);
    EXPECT_EQ(m_boxes,
              std::vector<std::string>{"circle already exists, do you wish to overwrite?"});
    EXPECT_TRUE(Printed("Block name (or ?) <circle>: circle\n")) << m_output;
    EXPECT_EQ(LiveEntities(BlockRecord("circle")), kDoorEntities);

    // Asked once per block per drawing: the second insert redefines without asking, whatever
    // the first answer was.
    g_settings->ExistingBlockResolution = 1;
    m_boxes.clear();
    ASSERT_EQ(InsertBlock(block, false), 1);
    Pick(0, 0);
    EXPECT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(LiveEntities(BlockRecord("circle")), kDoorEntities);
    ASSERT_EQ(InsertBlock(block, false), 1);
    Pick(0, 0);
    EXPECT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(LiveEntities(BlockRecord("circle")), 1);
    EXPECT_EQ(*g_askedBlocks, std::vector<std::string>{"circle"});
    // Another drawing opened: the module forgets what it asked, and asks again.
    g_bFirstDrawing = false;
    OnUnloadDrawing();
    OnLoadDrawing();
    OnUnloadDrawing();
    EXPECT_TRUE(g_askedBlocks->empty());
    ASSERT_EQ(InsertBlock(block, false), 1);
    Pick(0, 0);
    EXPECT_EQ(m_boxes.size(), 2u);

    // Always: no question, the file replaces the definition.
    ASSERT_EQ(
        RunCmd({"._insert", "circle=" + (m_lib / "Door Frame.dwg").string(), "0,0", "", "", ""}),
        RTNORM);
    ASSERT_EQ(LiveEntities(BlockRecord("circle")), kDoorEntities);
    g_settings->ExistingBlockResolution = 2;
    m_boxes.clear();
    ASSERT_EQ(InsertBlock(block, false), 1);
    Pick(0, 0);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(LiveEntities(BlockRecord("circle")), 1);
    EXPECT_TRUE(Printed("Block circle redefined")) << m_output;
}

TEST_F(InsertActionsTest, AnExternalReferenceAttachesTheFileUnderTheUnderscoredName) {
    m_pDirectory->m_bExplode = 1; // not an option of external references
    m_pDirectory->m_bMultiple = 1;
    Block& block = MakeBlock("Door Frame");
    EXPECT_EQ(XrefBlock(block), 1);
    EXPECT_TRUE(Printed("Xref to Attach: Door_Frame=" + (m_lib / "Door Frame.dwg").string() + "\n"))
        << m_output;
    Pick(3, 4);
    const AcDbBlockTableRecord* pBlock = BlockRecord("Door_Frame");
    ASSERT_NE(pBlock, nullptr);
    EXPECT_TRUE(pBlock->isFromExternalReference());
    EXPECT_EQ(pBlock->pathName(), (m_lib / "Door Frame.dwg").string());
    EXPECT_EQ(References("Door_Frame").size(), 1u);
    EXPECT_TRUE(NothingPending());
    EXPECT_TRUE(m_boxes.empty());

    // A file that cannot be attached.
    Block& missing = MakeBlock("nothing here");
    EXPECT_EQ(XrefBlock(missing), 1);
    EXPECT_EQ(m_boxes, std::vector<std::string>{"This file cannot be xrefed"});
    EXPECT_TRUE(NothingPending());
}

TEST_F(InsertActionsTest, OpenAsksAboutChangesOnlyWhenTheDrawingChanged) {
    // Unchanged: no pause, CMDECHO left alone.
    cad::SetSysVarShort("CMDECHO", 0);
    Block& block = MakeBlock("Door Frame");
    EXPECT_EQ(OpenBlock(block), 1);
    EXPECT_EQ(cad::GetSysVarString("DWGNAME"), "Door Frame.dwg");
    EXPECT_EQ(cad::GetSysVarString("DWGPREFIX"), m_lib.string() + "/");
    EXPECT_EQ(cad::GetSysVarShort("CMDECHO"), 0);
    EXPECT_EQ(cad::GetSysVarShort("DBMOD"), 0);
    EXPECT_EQ(ModelSpaceEntities(), kDoorEntities);

    // Changed: CMDECHO becomes 1 and the user answers the question at the pause.
    Block& circle = MakeBlock("circle");
    ASSERT_EQ(InsertBlock(circle, false), 1);
    Pick(0, 0);
    ASSERT_NE(cad::GetSysVarShort("DBMOD"), 0);
    cad::TypeText("N\n");
    EXPECT_EQ(OpenBlock(circle), 1);
    EXPECT_EQ(cad::GetSysVarShort("CMDECHO"), 1);
    EXPECT_TRUE(Printed("Save changes to Door Frame.dwg? <Y>: N\n")) << m_output;
    EXPECT_TRUE(Printed("Enter name of drawing to open: " + (m_lib / "circle.dwg").string()))
        << m_output;
    EXPECT_EQ(cad::GetSysVarString("DWGNAME"), "circle.dwg");
    EXPECT_TRUE(cad::IsCommandIdle());
}

TEST_F(InsertActionsTest, CatalogTypesTheQuotedPathAndRestoresTheDialogVariables) {
    m_pDirectory->m_strPath = m_lib.string() + "/";
    // Saved at different values, so that each is seen to come back from its own copy.
    cad::SetSysVarShort("CMDDIA", 1);
    cad::SetSysVarShort("FILEDIA", 2);
    Block& block = MakeBlock("Door Frame");
    EXPECT_EQ(CatalogBlock(block), 1);
    EXPECT_EQ(cad::GetSysVarShort("CMDDIA"), 0);
    EXPECT_EQ(cad::GetSysVarShort("FILEDIA"), 0);
    cad::SetSysVarShort("FILEDIA", 5); // changed meanwhile
    cad::ProcessInput();
    // The folder's own separator and the one always added; no extension.
    EXPECT_TRUE(Printed("Drawing to catalog: \"" + m_lib.string() + "//Door Frame\"\n"))
        << m_output;
    EXPECT_TRUE(Printed("would catalog")) << m_output;
    EXPECT_EQ(cad::GetSysVarShort("CMDDIA"), 1);
    EXPECT_EQ(cad::GetSysVarShort("FILEDIA"), 2);
    EXPECT_TRUE(cad::IsCommandIdle());
    EXPECT_FALSE(g_bCommandPending);
    EXPECT_TRUE(g_bCatalogPending);

    // A catalog command that fails restores them all the same.
    fs::remove(m_lib / "Door Frame.dwg");
    EXPECT_EQ(CatalogBlock(block), 1);
    cad::ProcessInput();
    EXPECT_TRUE(Printed("AMCATALOG: no drawing")) << m_output;
    EXPECT_EQ(cad::GetSysVarShort("CMDDIA"), 1);
    EXPECT_EQ(cad::GetSysVarShort("FILEDIA"), 2);
    EXPECT_FALSE(g_bCommandPending);
}

TEST_F(InsertActionsTest, NamesTheCommandLineWouldMisreadAreRefusedBeforeAnythingIsTyped) {
    const char* names[] = {"(command \"erase\")", "!sym", "two\nlines", "tab\there"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        m_boxes.clear();
        m_pDirectory->m_bMultiple = 1;
        Block& block = MakeBlock(name);
        EXPECT_EQ(InsertBlock(block, false), 0);
        EXPECT_EQ(CatalogBlock(block), 1);
        EXPECT_EQ(m_boxes.size(), 2u);
        EXPECT_TRUE(cad::IsCommandIdle());
        EXPECT_FALSE(cad::HasQueuedInput());
        EXPECT_TRUE(NothingPending());
    }
    // Without a repeat nothing is typed: the name reaches the host whole, as an argument.
    fs::copy_file(m_lib / "circle.dwg", m_lib / "(old) circle.dwg");
    m_pDirectory->m_bMultiple = 0;
    Block& old = MakeBlock("(old) circle");
    EXPECT_EQ(InsertBlock(old, false), 1);
    Pick(0, 0);
    EXPECT_EQ(References("(old)_circle").size(), 1u);

    // A quote would end the catalog's quoted text early.
    m_boxes.clear();
    Block& quoted = MakeBlock("say \"hi\"");
    EXPECT_EQ(CatalogBlock(quoted), 1);
    EXPECT_EQ(m_boxes.size(), 1u);
    EXPECT_FALSE(cad::HasQueuedInput());
}

TEST_F(InsertActionsTest, CommandsOfOthersAreLeftAlone) {
    // Nothing pending: a user's INSERT that is cancelled erases nothing.
    ASSERT_EQ(RunCmd({"._insert", (m_lib / "circle.dwg").string()}), RTNORM);
    *g_strInsertBlockName = "circle";
    Escape();
    EXPECT_TRUE(BlockDefined("circle"));

    // Nothing pending, but flags left from before: a user's INSERT that ends types nothing.
    *g_strLastInsert = "._insert circle\n\n";
    g_bMultiplePending = g_bExplodePending = g_bReopenPending = true;
    ASSERT_EQ(RunCmd({"._insert", "circle", "0,0", "", "", ""}), RTNORM);
    EXPECT_TRUE(cad::IsCommandIdle());
    EXPECT_FALSE(cad::HasQueuedInput());
    EXPECT_EQ(References("circle").size(), 1u);
    EXPECT_EQ(g_nBrowserRuns, 0);
    g_bMultiplePending = g_bExplodePending = g_bReopenPending = false;

    // Pending, but another command ends: nothing changes.
    g_bCommandPending = g_bMultiplePending = true;
    Type("NEW\n");
    EXPECT_TRUE(g_bCommandPending);
    EXPECT_TRUE(g_bMultiplePending);
    EXPECT_FALSE(cad::HasQueuedInput());
}

} // namespace
