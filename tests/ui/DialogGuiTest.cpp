// The browser dialog on the X server, driven through its controls and events while its modal
// loop runs, with the real loader reading copies of real drawings.
#include "platform/cad/CommandProcessor.h"
#include "platform/cad/Host.h"
#include "platform/win/UiThread.h"
#include "platform/win/Window.h"
#include "src/host/Globals.h"
#include "src/host/HostGlobals.h"
#include "src/library/Directory.h"
#include "src/loader/Loader.h"
#include "src/settings/Settings.h"
#include "src/ui/LibraryDlg.h"
#include "src/ui/SmallDialogs.h"
#include "src/ui/ViewButton.h"
#include "tests/drawing/Fixtures.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/init.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <sys/stat.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kR14 = "ldwg-r14-v.dwg";
constexpr const char* kR13 = "ldwg-example_r13.dwg";
constexpr const char* kR11 = "ldwg-r11-entities-2d.dwg";
constexpr const char* kR10 = "ldwg-r10-entities.dwg";
constexpr const char* kInsertNote = "._insert";

// Runs the UI thread's queue until done() or the time is up.
bool Pump(const std::function<bool()>& done, int ms = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        wxTheApp->ProcessPendingEvents();
        wxYield();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
void PumpFor(int ms) {
    Pump([] { return false; }, ms);
}

void Click(wxWindow* control) {
    wxCommandEvent event(wxEVT_BUTTON, control->GetId());
    event.SetEventObject(control);
    control->GetEventHandler()->ProcessEvent(event);
}

void SelectRow(wxListCtrl* list, long nRow) {
    list->SetItemState(nRow, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                       wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

void ClickColumn(wxListCtrl* list, int nColumn) {
    wxListEvent event(wxEVT_LIST_COL_CLICK, list->GetId());
    event.SetEventObject(list);
    event.m_col = nColumn;
    list->GetEventHandler()->ProcessEvent(event);
}

// Types a key into the focused window as the user would.
void PressKey(wxWindow* target, int key) {
    target->SetFocus();
    PumpFor(30);
    wxUIActionSimulator sim;
    sim.Char(key);
    PumpFor(30);
}

class DialogGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        cad::HostOptions options;
        options.gui = false;
        options.profileDir = profile.path().string();
        options.acadver = hostVersion;
        cad::InitHost(options);
        ConstructModuleGlobals();
        g_evAppReady->SetEvent();
        g_settings->IniPath = profile.file("partorium.ini");
        g_settings->CachePath = profile.file("partorium.cache");
        win::MarkUiThread();
        win::SetUiDispatcher([](std::function<void()> fn) { wxTheApp->CallAfter(std::move(fn)); });
        win::SetMessageBoxHandler(
            [this](win::HWND, const std::string& text, const std::string& caption, win::UINT type) {
                messages.push_back(caption + ": " + text);
                return (type & win::MB_TYPEMASK) == win::MB_YESNO ? answer : win::IDOK;
            });
        cad::SetOutputSink([this](const std::string& text) { output += text; });
    }
    void TearDown() override {
        WaitForLoaderEnd();
        cad::SetOutputSink(nullptr);
        win::SetMessageBoxHandler(nullptr);
        win::SetUiDispatcher(nullptr);
        DestroyModuleGlobals();
    }

    // A folder of copies of real drawings, registered as a Directory.
    Directory* AddFolder(const std::string& description,
                         const std::vector<std::pair<std::string, const char*>>& files) {
        auto& dir = folders.emplace_back();
        for (const auto& [name, real] : files)
            fs::copy_file(fs::path(PT_DRAWINGS_DIR) / real, dir.file(name + ".dwg"));
        auto pDirectory = std::make_unique<Directory>();
        pDirectory->m_strPath = dir.path().string();
        pDirectory->m_strDescription = description;
        g_directories->push_back(std::move(pDirectory));
        return g_directories->back().get();
    }

    // Opens the browser and runs script inside its modal loop; a script that leaves the
    // dialog open has it closed. Returns when DoModal has.
    void RunDialog(const std::function<void(CLibraryDlg&)>& script) {
        wxTheApp->CallAfter([&] {
            CLibraryDlg* dlg = CLibraryDlg::GetOpen();
            ASSERT_NE(dlg, nullptr);
            PumpFor(50);
            script(*dlg);
            if (g_bCloseArmed)
                dlg->BeginClose();
        });
        CLibraryDlg::DoModal(nullptr);
        EXPECT_EQ(CLibraryDlg::GetOpen(), nullptr);
        EXPECT_EQ(g_pLibraryDlg.load(), nullptr);
        EXPECT_FALSE(g_bDialogOpen.load());
    }

    static bool Loaded(Directory* d) { return d->m_bScanned != 0; }
    bool WaitLoaded(CLibraryDlg& dlg, Directory* d) {
        return Pump([&] {
            return Loaded(d) && g_pCurrentDirectory == d &&
                   dlg.BlockList()->GetItemCount() == int(d->m_blocks.size());
        });
    }
    static long RowOf(CLibraryDlg& dlg, const std::string& name) {
        for (long i = 0; i < dlg.BlockList()->GetItemCount(); ++i)
            if (dlg.BlockList()->GetBlock(i)->m_strName == name)
                return i;
        return -1;
    }
    static std::vector<std::string> RowNames(CLibraryDlg& dlg) {
        std::vector<std::string> names;
        for (long i = 0; i < dlg.BlockList()->GetItemCount(); ++i)
            names.push_back(dlg.BlockList()->GetBlock(i)->m_strName);
        return names;
    }

    std::string hostVersion = "14.01";
    fixtures::TempDir profile;
    std::deque<fixtures::TempDir> folders;
    std::vector<std::string> messages;
    std::string output;
    int answer = win::IDYES;
};

TEST_F(DialogGuiTest, OpensEmptyWithoutDirectoriesAndClosePressedTwiceClosesOnce) {
    int nEnds = 0;
    RunDialog([&](CLibraryDlg& dlg) {
        EXPECT_EQ(dlg.DirectoryList()->GetItemCount(), 0);
        EXPECT_EQ(dlg.BlockList()->GetItemCount(), 0);
        EXPECT_EQ(dlg.m_cbScheme->GetCount(), 0u);
        EXPECT_EQ(g_pCurrentDirectory, nullptr);
        EXPECT_TRUE(g_bDialogOpen.load());
        EXPECT_EQ(dlg.GetTitle(), "Partorium 3.17");
        wxWindow* close = dlg.FindWindow(IDC_CLOSE);
        Click(close);
        Click(close);
        dlg.Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& e) {
            if (e.GetEventObject() == &dlg)
                ++nEnds;
            e.Skip();
        });
    });
    EXPECT_EQ(nEnds, 1);
    EXPECT_TRUE(messages.empty());
}

TEST_F(DialogGuiTest, OpensOnTheLastCurrentDirectoryAndQueuesItFirst) {
    Directory* a = AddFolder("Doors", {{"DOOR", kR14}});
    Directory* b = AddFolder("Windows", {{"WIN1", kR14}, {"WIN2", kR11}});
    AddFolder("Stairs", {{"STAIR", kR10}});
    g_pCurrentDirectory = b;
    RunDialog([&](CLibraryDlg& dlg) {
        {
            std::lock_guard guard(g_loadLock);
            EXPECT_TRUE(Loaded(b) || (!g_loadQueue->empty() && g_loadQueue->front() == b));
        }
        EXPECT_EQ(g_pCurrentDirectory, b);
        EXPECT_EQ(dlg.DirectoryList()->GetSelectedRow(), 1);
        ASSERT_EQ(dlg.DirectoryList()->GetItemCount(), 3);
        EXPECT_EQ(dlg.DirectoryList()->GetItemText(0), "Doors");
        EXPECT_EQ(dlg.m_cbScheme->GetStringSelection(), "<None>");
        ASSERT_TRUE(WaitLoaded(dlg, b));
        EXPECT_EQ(dlg.DirectoryList()->GetItemText(1, kColCount), "2");
    });
    // With no current directory the first one is taken.
    g_pCurrentDirectory = nullptr;
    RunDialog([&](CLibraryDlg& dlg) {
        EXPECT_EQ(g_pCurrentDirectory, a);
        EXPECT_EQ(dlg.DirectoryList()->GetSelectedRow(), 0);
    });
}

TEST_F(DialogGuiTest, ReturnInsertsTheSelectionEscapeClosesAndNoSelectionDoesNothing) {
    Directory* d = AddFolder("Doors", {{"DOOR", kR14}, {"FRAME", kR11}});
    long nFrame = -1;
    RunDialog([&](CLibraryDlg& dlg) {
        ASSERT_TRUE(WaitLoaded(dlg, d));
        // Nothing selected: Insert leaves the dialog open.
        for (long i = 0; i < dlg.BlockList()->GetItemCount(); ++i)
            dlg.BlockList()->SetItemState(i, 0, wxLIST_STATE_SELECTED);
        Click(dlg.m_btnInsert);
        PumpFor(300);
        EXPECT_TRUE(g_bCloseArmed.load());
        EXPECT_TRUE(g_bDialogOpen.load());
        nFrame = RowOf(dlg, "FRAME");
        SelectRow(dlg.BlockList(), nFrame);
        dlg.m_chkExplode->SetValue(true);
        PressKey(dlg.m_chkExplode, WXK_RETURN);
        EXPECT_TRUE(Pump([] { return !g_bCloseArmed.load(); }, 2000));
    });
    // The insert ran after the window was gone, with the selected block.
    EXPECT_NE(output.find(kInsertNote), std::string::npos) << output;
    EXPECT_NE(output.find("FRAME.dwg"), std::string::npos) << output;
    cad::PressEscape();
    cad::ProcessInput();
    EXPECT_EQ(d->m_bExplode, 1);
    EXPECT_EQ(d->m_nSelected, nFrame);
    // The settings were saved when the dialog closed.
    EXPECT_TRUE(fs::exists(g_settings->IniPath));

    output.clear();
    RunDialog([&](CLibraryDlg& dlg) {
        ASSERT_TRUE(WaitLoaded(dlg, d));
        SelectRow(dlg.BlockList(), 0);
        PressKey(dlg.m_cbRotation, WXK_ESCAPE);
        EXPECT_TRUE(Pump([] { return !g_bCloseArmed.load(); }, 2000));
    });
    EXPECT_EQ(output.find(kInsertNote), std::string::npos) << output;
}

TEST_F(DialogGuiTest, RotationTextIsSavedAsPromptOrAsANumber) {
    Directory* d = AddFolder("Doors", {{"DOOR", kR14}});
    const struct {
        const char* text;
        bool bPrompt;
        double dRotation;
    } cases[] = {
        {"pROMPT", true, 12.5}, {"abc", false, 0.0}, {"45.5", false, 45.5}, {"nan", false, 0.0}};
    for (const auto& c : cases) {
        d->m_dRotation = 12.5;
        d->m_bPromptRotation = 0;
        RunDialog([&](CLibraryDlg& dlg) {
            EXPECT_EQ(dlg.m_cbRotation->GetValue(), "12.500000");
            dlg.m_cbRotation->SetValue(c.text);
        });
        EXPECT_EQ(d->m_bPromptRotation != 0, c.bPrompt) << c.text;
        EXPECT_DOUBLE_EQ(d->m_dRotation, c.dRotation) << c.text;
    }
    d->m_bPromptRotation = 1;
    RunDialog([&](CLibraryDlg& dlg) { EXPECT_EQ(dlg.m_cbRotation->GetValue(), "Prompt"); });
}

TEST_F(DialogGuiTest, ColumnWidthsSurviveAReopenAndTheViewIsKept) {
    Directory* d = AddFolder("Doors", {{"DOOR", kR14}});
    RunDialog([&](CLibraryDlg& dlg) {
        ASSERT_TRUE(WaitLoaded(dlg, d));
        dlg.BlockList()->SetColumnWidth(kColDescription, 222);
        dlg.DirectoryList()->SetColumnWidth(kColLibrary, 111);
        dlg.SetBlockView(2);
    });
    EXPECT_EQ(g_settings->BlockColumnWidths[kColDescription], 222);
    EXPECT_EQ(g_settings->DirectoryColumnWidths[kColLibrary], 111);
    EXPECT_EQ(d->m_nView, 2);
    RunDialog([&](CLibraryDlg& dlg) {
        EXPECT_EQ(dlg.BlockList()->GetColumnWidth(kColDescription), 222);
        EXPECT_EQ(dlg.DirectoryList()->GetColumnWidth(kColLibrary), 111);
        ASSERT_TRUE(WaitLoaded(dlg, d));
        EXPECT_EQ(dlg.GetBlockView(), 2);
    });
}

class NoCommand : public cad::Command {
    cad::Step Start(cad::CommandContext&) override { return cad::Step::End; }
    cad::Step Feed(cad::CommandContext&, const cad::Input&) override { return cad::Step::End; }
};

TEST_F(DialogGuiTest, CatalogButtonHiddenOrLaidOutInFourEqualWidths) {
    wxRect insert, open, xref, catalog;
    RunDialog([&](CLibraryDlg& dlg) {
        EXPECT_FALSE(dlg.m_btnAmCatalog->IsShown());
        insert = dlg.m_btnInsert->GetRect();
        open = dlg.m_btnOpen->GetRect();
        xref = dlg.m_btnXref->GetRect();
        catalog = dlg.m_btnAmCatalog->GetRect();
        EXPECT_EQ(insert.GetPosition(), dlg.ConvertDialogToPixels(wxPoint(365, 5)));
        EXPECT_EQ(xref.GetPosition(), dlg.ConvertDialogToPixels(wxPoint(470, 5)));
    });
    cad::RegisterCommand("AMCATALOG", [] { return std::make_unique<NoCommand>(); });
    RunDialog([&](CLibraryDlg& dlg) {
        const wxRect i = dlg.m_btnInsert->GetRect(), o = dlg.m_btnOpen->GetRect(),
                     x = dlg.m_btnXref->GetRect(), a = dlg.m_btnAmCatalog->GetRect();
        EXPECT_TRUE(dlg.m_btnAmCatalog->IsShown());
        EXPECT_EQ(i.x, insert.x);
        EXPECT_EQ(i.width, o.width);
        EXPECT_EQ(o.width, x.width);
        EXPECT_NEAR(a.width, x.width, 3); // the last one takes the remainder
        EXPECT_EQ(o.x - (i.x + i.width), (open.x - (insert.x + insert.width)) / 2);
        EXPECT_EQ(a.x + a.width, catalog.x + catalog.width);
    });
    cad::UnregisterCommand("AMCATALOG");
}

TEST_F(DialogGuiTest, ColumnClicksSortAscendingThenDescendingAndKeySevenKeepsTheOrder) {
    // Sizes: R10 4305, R11 5416, R14 26840 bytes.
    Directory* d = AddFolder("Mixed", {{"B", kR14}, {"C", kR10}, {"A", kR11}});
    RunDialog([&](CLibraryDlg& dlg) {
        ASSERT_TRUE(WaitLoaded(dlg, d));
        using Names = std::vector<std::string>;
        EXPECT_EQ(RowNames(dlg), (Names{"A", "B", "C"})); // the default key: names
        ClickColumn(dlg.BlockList(), kColSize);
        EXPECT_EQ(d->m_nSortKey, 4);
        EXPECT_EQ(RowNames(dlg), (Names{"C", "A", "B"}));
        ClickColumn(dlg.BlockList(), kColSize);
        EXPECT_EQ(d->m_nSortKey, 11);
        EXPECT_EQ(RowNames(dlg), (Names{"B", "A", "C"}));
        ClickColumn(dlg.BlockList(), kColSize);
        EXPECT_EQ(d->m_nSortKey, 4);
        ClickColumn(dlg.BlockList(), kColCreated);
        EXPECT_EQ(d->m_nSortKey, 6);
        ClickColumn(dlg.BlockList(), kColSize);
        d->m_nSortKey = 7;
        dlg.SortBlocks(-1);
        EXPECT_EQ(RowNames(dlg), (Names{"C", "A", "B"}));
    });
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    wxApp::SetInstance(new wxApp);
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    if (!wxEntryStart(wxArgc, wxArgv)) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    wxSetAssertHandler([](const wxString& file, int line, const wxString&, const wxString& cond,
                          const wxString& msg) {
        std::fprintf(stderr, "wx assert %s:%d %s %s\n", file.utf8_str().data(), line,
                     cond.utf8_str().data(), msg.utf8_str().data());
        ADD_FAILURE() << "wx assert";
    });
    const int result = RUN_ALL_TESTS();
    wxEntryCleanup();
    return result;
}
