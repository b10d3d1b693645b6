// PTIns and the by-name insert against a library built here, through the real host's
// prompt, wild-card matching and command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/cad/Host.h"
#include "src/host/Commands.h"
#include "src/insert/Insert.h"
#include "src/library/Directory.h"
#include "src/module/ModuleGlobals.h"

namespace {

constexpr const char* kBrowserNote = "the library browser needs the host's window system";
// The host's answer to an insert of a file these folders do not have.
constexpr const char* kInsertNote = "Can't find file in search path";

class PTInsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        cad::HostOptions options;
        options.gui = false;
        cad::InitHost(options);
    }

    void SetUp() override {
        ConstructModuleGlobals();
        m_output.clear();
        cad::SetOutputSink([this](const std::string& text) { m_output += text; });
    }

    void TearDown() override {
        cad::SetOutputSink(nullptr);
        DestroyModuleGlobals();
    }

    // A folder with the named blocks; their pane rows start at firstItem.
    Directory* AddFolder(const std::vector<std::string>& names, int firstItem) {
        auto pDirectory = std::make_unique<Directory>();
        for (const std::string& name : names) {
            auto pBlock = std::make_unique<Block>();
            pBlock->m_strName = name;
            pBlock->m_nItem = firstItem++;
            pDirectory->m_blocks.push_back(std::move(pBlock));
        }
        g_directories->push_back(std::move(pDirectory));
        return g_directories->back().get();
    }

    // Answers the prompt with what is queued (nothing queued: the prompt is cancelled).
    void RunPTIns(const std::string& typed) {
        if (!typed.empty())
            cad::TypeText(typed);
        EXPECT_EQ(PTInsCommand(), 1);
    }

    bool Printed(const char* text) const { return m_output.find(text) != std::string::npos; }

    std::string m_output;
};

struct SelectCase {
    const char* typed;
    int folder;   // index of the folder that becomes current
    int selected; // pane row selected in it
};

// Folder 0: BIGDOOR (row 10), DOOR (11); folder 1: BIGWIN (20), WINDOW (21).
TEST_F(PTInsTest, APartialMatchSelectsTheFirstMatchingBlockAndOpensTheBrowser) {
    const SelectCase cases[] = {
        {"\n", 0, 10},      // "**": the very first block
        {"DOOR\n", 0, 10},  // BIGDOOR comes first, though DOOR equals the key
        {"dow\n", 1, 21},   // walks on into the second folder
        {"xx,win\n", 1, 21} // a comma separates alternatives: "*xx" or "win*"
    };
    for (const SelectCase& c : cases) {
        SCOPED_TRACE(c.typed);
        DestroyModuleGlobals();
        ConstructModuleGlobals();
        Directory* folders[] = {AddFolder({"BIGDOOR", "DOOR"}, 10),
                                AddFolder({"BIGWIN", "WINDOW"}, 20)};
        m_output.clear();
        RunPTIns(c.typed);
        ASSERT_EQ(g_pCurrentDirectory, folders[c.folder]);
        EXPECT_EQ(g_pCurrentDirectory->m_nSelected, c.selected);
        EXPECT_EQ(g_pCurrentDirectory->m_nTopIndex, c.selected);
        EXPECT_EQ(folders[1 - c.folder]->m_nSelected, -1);
        EXPECT_TRUE(Printed(kBrowserNote)) << m_output;
        EXPECT_FALSE(Printed(kInsertNote)) << m_output;
    }
}

TEST_F(PTInsTest, ANameEqualButForCaseGoesToTheInsert) {
    AddFolder({"BIGDOOR"}, 10);
    Directory* pDoors = AddFolder({"Door Frame", "DOOR"}, 20);
    EXPECT_EQ(InsertByName("door frame"), 0); // the insert refused: 0
    EXPECT_EQ(g_pCurrentDirectory, pDoors);
    EXPECT_EQ(pDoors->m_nSelected, -1); // no selection made for the browser
    EXPECT_TRUE(Printed(kInsertNote));

    // From PTIns, a refused insert falls back to the browser.
    m_output.clear();
    RunPTIns("DOOR FRAME\n");
    EXPECT_TRUE(Printed(kInsertNote)) << m_output;
    EXPECT_TRUE(Printed(kBrowserNote)) << m_output;

    // PTIns inserts directly: the folder's repeat option (reopen the browser) is not for it.
    pDoors->m_bRepeat = 1;
    RunPTIns("door frame\n");
    EXPECT_FALSE(g_bReopenPending);
}

TEST_F(PTInsTest, AsksWithItsPromptAndKeepsAtMost132Characters) {
    std::vector<std::string> prompts;
    cad::SetPromptSink([&](const std::string& prompt) { prompts.push_back(prompt); });
    // Spaces belong to the name; the answer is cut to 132 characters, which then equal
    // the block's name exactly.
    AddFolder({"A B" + std::string(129, 'A')}, 10);
    RunPTIns("a b" + std::string(140, 'a') + "\n");
    cad::SetPromptSink(nullptr);
    EXPECT_NE(std::find(prompts.begin(), prompts.end(), "Enter a block name: "), prompts.end());
    EXPECT_TRUE(Printed(kInsertNote)) << m_output;
}

TEST_F(PTInsTest, ACancelledPromptDoesNothing) {
    Directory* pFolder = AddFolder({"DOOR"}, 10);
    RunPTIns("\x1b"); // Escape
    RunPTIns("");     // no input at all
    EXPECT_EQ(g_pCurrentDirectory, nullptr);
    EXPECT_EQ(pFolder->m_nSelected, -1);
    EXPECT_FALSE(Printed(kBrowserNote)) << m_output;
    EXPECT_FALSE(Printed(kInsertNote)) << m_output;
}

TEST_F(PTInsTest, NoMatchOpensTheBrowserOnTheFolderCurrentBefore) {
    AddFolder({"DOOR"}, 10);
    Directory* pCurrent = AddFolder({"WINDOW"}, 20);
    g_pCurrentDirectory = pCurrent;
    RunPTIns("stair\n");
    EXPECT_EQ(g_pCurrentDirectory, pCurrent);
    EXPECT_EQ(pCurrent->m_nSelected, -1);
    EXPECT_TRUE(Printed(kBrowserNote));

    // An empty library: nothing matches, nothing breaks.
    DeleteAllDirectories();
    EXPECT_EQ(InsertByName(""), 0);
}

} // namespace
