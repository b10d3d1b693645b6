// The browser dialog on the X server, driven through its controls and events while its modal
// loop runs, with the real loader reading copies of real drawings.
#include "tests/ui/BrowserFixture.h"
#include "platform/cad/dbents.h"
#include "platform/cad/dbsymtb.h"
#include "platform/dwgdb/DwgWriter.h"
#include "platform/dwgdb/DwgWriterBuild.h"
#include "src/drawing/DrawingProbe.h"
#include "src/library/PictureSizes.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "src/schemes/Schemes.h"

#include "src/ui/LibraryPanes.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/settings.h>

using namespace browsertest;

namespace {

using DialogGuiTest = BrowserTest;

// Close pressed again while the close runs (and Escape, another way out) starts no second
// close: a second one would wait on the interface thread for a close that needs that thread,
// so the watchdog fails the test at once instead of letting it hang.
TEST_F(DialogGuiTest, OpensEmptyWithoutDirectoriesAndClosePressedTwiceClosesOnce) {
    int nEnds = 0;
    ptest::Watchdog watchdog(std::chrono::seconds(20), "the browser did not close once when "
                                                       "Close was pressed again while it closed");
    RunDialog([&](CLibraryDlg& dlg) {
        EXPECT_EQ(dlg.DirectoryList()->GetItemCount(), 0);
        EXPECT_EQ(dlg.BlockList()->GetItemCount(), 0);
        EXPECT_EQ(Control<wxComboBox>(dlg, IDC_SCHEME)->GetCount(), 0u);
        EXPECT_EQ(g_pCurrentDirectory, nullptr);
        EXPECT_TRUE(g_bDialogOpen.load());
        EXPECT_EQ(dlg.GetTitle(), "Partorium 3.17");
        wxWindow* close = dlg.FindWindow(IDC_CLOSE);
        Click(close);
        Click(close);
        wxKeyEvent escape(wxEVT_CHAR_HOOK);
        escape.m_keyCode = WXK_ESCAPE;
        escape.SetEventObject(close);
        dlg.GetEventHandler()->ProcessEvent(escape);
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

TEST_F(DialogGuiTest, ClosingWhileAFolderLoadsEndsTheWorkerAndNeverHangs) {
    PT_NEED_REAL_DRAWINGS();
    std::vector<std::pair<std::string, const char*>> files;
    for (int i = 0; i < 300; ++i)
        files.emplace_back("PART" + std::to_string(i), i % 2 ? kR14 : kR11);
    Directory* d = AddFolder("Parts", files);
    RunDialog([&](CLibraryDlg& dlg) {
        // The loader is busy with the folder when the user leaves.
        EXPECT_TRUE(Pump([&] { return dlg.BlockList()->GetItemCount() > 0 || Loaded(d); }));
        Click(dlg.FindWindow(IDC_CLOSE));
    });
    EXPECT_FALSE(IsLoaderRunning());
    EXPECT_EQ(d->m_nView, 3);
}

TEST_F(DialogGuiTest, OpensOnTheLastCurrentDirectoryAndQueuesItFirst) {
    PT_NEED_REAL_DRAWINGS();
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
        EXPECT_EQ(Control<wxComboBox>(dlg, IDC_SCHEME)->GetStringSelection(), "<None>");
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
    PT_NEED_REAL_DRAWINGS();
    Directory* d = AddFolder("Doors", {{"DOOR", kR14}, {"FRAME", kR11}});
    long nFrame = -1;
    RunDialog([&](CLibraryDlg& dlg) {
        ASSERT_TRUE(WaitLoaded(dlg, d));
        // Nothing selected: Insert leaves the dialog open.
        for (long i = 0; i < dlg.BlockList()->GetItemCount(); ++i)
            dlg.BlockList()->SetItemState(i, 0, wxLIST_STATE_SELECTED);
        Click(Control<wxButton>(dlg, IDC_INSERT));
        PumpFor(300);
        EXPECT_TRUE(g_bCloseArmed.load());
        EXPECT_TRUE(g_bDialogOpen.load());
        nFrame = RowOf(dlg, "FRAME");
        SelectRow(dlg.BlockList(), nFrame);
        Control<wxCheckBox>(dlg, IDC_EXPLODE)->SetValue(true);
        PressKey(Control<wxCheckBox>(dlg, IDC_EXPLODE), WXK_RETURN);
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
        PressKey(Control<wxComboBox>(dlg, IDC_ROTATION), WXK_ESCAPE);
        EXPECT_TRUE(Pump([] { return !g_bCloseArmed.load(); }, 2000));
    });
    EXPECT_EQ(output.find(kInsertNote), std::string::npos) << output;
}

TEST_F(DialogGuiTest, RotationTextIsSavedAsPromptOrAsANumber) {
    PT_NEED_REAL_DRAWINGS();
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
            EXPECT_EQ(Control<wxComboBox>(dlg, IDC_ROTATION)->GetValue(), "12.500000");
            Control<wxComboBox>(dlg, IDC_ROTATION)->SetValue(c.text);
        });
        EXPECT_EQ(d->m_bPromptRotation != 0, c.bPrompt) << c.text;
        EXPECT_DOUBLE_EQ(d->m_dRotation, c.dRotation) << c.text;
    }
    d->m_bPromptRotation = 1;
    RunDialog([&](CLibraryDlg& dlg) { EXPECT_EQ(Control<wxComboBox>(dlg, IDC_ROTATION)->GetValue(), "Prompt"); });

    // The host runs in the user's locale: a comma there must not cut the angle at its point.
    ptest::CommaLocale comma;
    ASSERT_TRUE(comma.Active()) << "localedef is needed to make a comma locale";
    d->m_bPromptRotation = 0;
    d->m_dRotation = 12.5;
    RunDialog([&](CLibraryDlg& dlg) {
        EXPECT_EQ(Control<wxComboBox>(dlg, IDC_ROTATION)->GetValue(), "12.500000");
    });
    EXPECT_DOUBLE_EQ(d->m_dRotation, 12.5);
}

// Each sort key orders by its own field: the three blocks come in a different order for
// every key, so a key reading another key's field (modified for created, say) is seen.
TEST(CompareBlocks, EachKeyOrdersByItsOwnFieldBothWays) {
    struct Values {
        const char* name;
        int type;
        const char* description;
        int size, modified, created;
    } values[] = {{"a", 13, "Mid", 30, 200, 300},
                  {"b", 15, "alpha", 10, 300, 200},
                  {"c", 14, "zeta", 20, 100, 100}};
    std::vector<std::unique_ptr<Block>> blocks;
    for (const Values& v : values) {
        auto& b = blocks.emplace_back(std::make_unique<Block>());
        b->m_strName = v.name;
        b->m_nType = v.type;
        b->m_strDescription = v.description;
        b->m_status.m_size = v.size;
        b->m_status.m_mtime = v.modified;
        b->m_status.m_ctime = v.created;
    }
    const struct {
        int key;
        const char* order;
    } cases[] = {{1, "abc"}, {2, "acb"}, {3, "bac"}, {4, "bca"}, {5, "cab"}, {6, "cba"},
                 {8, "cba"}, {9, "bca"}, {10, "cab"}, {11, "acb"}, {12, "bac"}, {13, "abc"}};
    for (const auto& c : cases) {
        std::vector<const Block*> sorted;
        for (const auto& b : blocks)
            sorted.push_back(b.get());
        std::stable_sort(sorted.begin(), sorted.end(), [&](const Block* x, const Block* y) {
            return CompareBlocks(x, y, c.key) < 0;
        });
        std::string order;
        for (const Block* b : sorted)
            order += b->m_strName;
        EXPECT_EQ(order, c.order) << "key " << c.key;
    }
    for (int key : {0, 7})
        EXPECT_EQ(CompareBlocks(blocks[0].get(), blocks[1].get(), key), 0) << "key " << key;
}

TEST_F(DialogGuiTest, ColumnWidthsSurviveAReopenAndTheViewIsKept) {
    PT_NEED_REAL_DRAWINGS();
    Directory* d = AddFolder("Doors", {{"DOOR", kR14}});
    RunDialog([&](CLibraryDlg& dlg) {
        ASSERT_TRUE(WaitLoaded(dlg, d));
        dlg.BlockList()->SetColumnWidth(kColDescription, 222);
        dlg.DirectoryList()->SetColumnWidth(kColLibrary, 111);
        dlg.Blocks().SetView(2);
    });
    EXPECT_EQ(g_settings->BlockColumnWidths[kColDescription], 222);
    EXPECT_EQ(g_settings->DirectoryColumnWidths[kColLibrary], 111);
    EXPECT_EQ(d->m_nView, 2);
    RunDialog([&](CLibraryDlg& dlg) {
        EXPECT_EQ(dlg.BlockList()->GetColumnWidth(kColDescription), 222);
        EXPECT_EQ(dlg.DirectoryList()->GetColumnWidth(kColLibrary), 111);
        ASSERT_TRUE(WaitLoaded(dlg, d));
        EXPECT_EQ(dlg.Blocks().GetView(), 2);
    });
}

class NoCommand : public cad::Command {
    cad::Step Start(cad::CommandContext&) override { return cad::Step::End; }
    cad::Step Feed(cad::CommandContext&, const cad::Input&) override { return cad::Step::End; }
};

TEST_F(DialogGuiTest, CatalogButtonHiddenOrLaidOutInFourEqualWidths) {
    wxRect insert, open;
    RunDialog([&](CLibraryDlg& dlg) {
        EXPECT_FALSE(Control<wxButton>(dlg, IDC_AMCATALOG)->IsShown());
        insert = Control<wxButton>(dlg, IDC_INSERT)->GetRect();
        open = Control<wxButton>(dlg, IDC_OPEN)->GetRect();
        const wxRect xref = Control<wxButton>(dlg, IDC_XREF)->GetRect();
        // The resource's arrangement: the gaps of its units, Xref ending with the block pane.
        auto units = [&](int x) { return dlg.ConvertDialogToPixels(wxPoint(x, 0)).x; };
        EXPECT_EQ(open.x - (insert.x + insert.width), units(420) - units(415));
        EXPECT_EQ(xref.x - (open.x + open.width), units(470) - units(465));
        EXPECT_EQ(xref.GetRight(), dlg.BlockList()->GetRect().GetRight());
    });
    cad::RegisterCommand("AMCATALOG", [] { return std::make_unique<NoCommand>(); });
    RunDialog([&](CLibraryDlg& dlg) {
        const wxRect i = Control<wxButton>(dlg, IDC_INSERT)->GetRect(), o = Control<wxButton>(dlg, IDC_OPEN)->GetRect(),
                     x = Control<wxButton>(dlg, IDC_XREF)->GetRect(), a = Control<wxButton>(dlg, IDC_AMCATALOG)->GetRect();
        EXPECT_TRUE(Control<wxButton>(dlg, IDC_AMCATALOG)->IsShown());
        EXPECT_EQ(i.x, insert.x);
        EXPECT_EQ(i.width, o.width);
        EXPECT_EQ(o.width, x.width);
        EXPECT_NEAR(a.width, x.width, 3); // the last one takes the remainder
        EXPECT_EQ(o.x - (i.x + i.width), (open.x - (insert.x + insert.width)) / 2);
        EXPECT_EQ(a.GetRight(), dlg.BlockList()->GetRect().GetRight());
        // Room for every caption, the catalog's longest one too.
        for (int nId : {IDC_INSERT, IDC_OPEN, IDC_XREF, IDC_AMCATALOG})
            EXPECT_LE(dlg.FindWindow(nId)->GetBestSize().x, dlg.FindWindow(nId)->GetSize().x) << nId;
    });
    cad::UnregisterCommand("AMCATALOG");
}

TEST_F(DialogGuiTest, ColumnClicksSortAscendingThenDescendingAndKeySevenKeepsTheOrder) {
    PT_NEED_REAL_DRAWINGS();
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
        dlg.Blocks().Sort(-1);
        EXPECT_EQ(RowNames(dlg), (Names{"C", "A", "B"}));
    });
}

// The folder chooser answers with this folder.
std::string s_chosenFolder;
bool ChooseTestFolder(wxWindow*, const std::string&, std::string& chosen) {
    chosen = s_chosenFolder;
    return !chosen.empty();
}

std::vector<Directory*> DirectoryOrder() {
    std::vector<Directory*> order;
    for (const auto& p : *g_directories)
        order.push_back(p.get());
    return order;
}

// The pane, g_directories and every m_nItem agree.
void ExpectPaneMatchesList(CLibraryDlg& dlg) {
    const std::vector<Directory*> order = DirectoryOrder();
    ASSERT_EQ(dlg.DirectoryList()->GetItemCount(), int(order.size()));
    for (int i = 0; i < int(order.size()); ++i) {
        EXPECT_EQ(dlg.DirectoryList()->GetDirectory(i), order[std::size_t(i)]) << i;
        EXPECT_EQ(order[std::size_t(i)]->m_nItem, i);
        EXPECT_EQ(dlg.DirectoryList()->GetItemText(i),
                  ToWx(order[std::size_t(i)]->m_strDescription));
    }
}

TEST_F(DialogGuiTest, DirectoryPaneAddsMovesRenamesAndDeletes) {
    PT_NEED_REAL_DRAWINGS();
    Directory* a = AddFolder("A", {{"DOOR", kR14}});
    Directory* b = AddFolder("B", {{"WIN", kR14}});
    Directory* c = AddFolder("C", {{"STAIR", kR10}});
    g_pCurrentDirectory = b;
    s_chosenFolder = folders.front().path().string();
    const ChooseFolderFn pfnChooser = g_pfnChooseFolder;
    g_pfnChooseFolder = &ChooseTestFolder;
    RunDialog([&](CLibraryDlg& dlg) {
        using Order = std::vector<Directory*>;
        Click(dlg.FindWindow(IDC_DIR_UP));
        EXPECT_EQ(DirectoryOrder(), (Order{b, a, c}));
        EXPECT_EQ(dlg.DirectoryList()->GetSelectedRow(), 0);
        Click(dlg.FindWindow(IDC_DIR_UP)); // already first
        EXPECT_EQ(DirectoryOrder(), (Order{b, a, c}));
        Click(dlg.FindWindow(IDC_DIR_DOWN));
        Click(dlg.FindWindow(IDC_DIR_DOWN));
        Click(dlg.FindWindow(IDC_DIR_DOWN)); // already last
        EXPECT_EQ(DirectoryOrder(), (Order{a, c, b}));
        EXPECT_EQ(g_pCurrentDirectory, b);
        EXPECT_EQ(dlg.DirectoryList()->GetSelectedRow(), 2);
        ExpectPaneMatchesList(dlg);

        // Renaming in place changes the description only.
        wxListEvent edit(wxEVT_LIST_END_LABEL_EDIT, IDC_DIRECTORIES);
        edit.SetEventObject(dlg.DirectoryList());
        edit.m_itemIndex = 1;
        edit.m_item.SetId(1);
        edit.m_item.SetText("Stairs");
        dlg.DirectoryList()->GetEventHandler()->ProcessEvent(edit);
        EXPECT_EQ(c->m_strDescription, "Stairs");
        EXPECT_EQ(c->m_strPath, folders[2].path().string());

        // The same folder twice: two rows, both "New Directory", the last one current.
        Click(dlg.FindWindow(IDC_DIR_ADD));
        Click(dlg.FindWindow(IDC_DIR_ADD));
        ASSERT_EQ(g_directories->size(), 5u);
        Directory* added = DirectoryOrder()[4];
        EXPECT_EQ(g_pCurrentDirectory, added);
        EXPECT_EQ(added->m_strPath, s_chosenFolder);
        EXPECT_EQ(DirectoryOrder()[3]->m_strPath, s_chosenFolder);
        EXPECT_EQ(dlg.DirectoryList()->GetItemText(3), "New Directory");
        EXPECT_EQ(*g_strBrowseFolder, s_chosenFolder);
        ExpectPaneMatchesList(dlg);

        // No to the question: nothing; the first row: the new first row is selected.
        answer = win::IDNO;
        Click(dlg.FindWindow(IDC_DIR_DELETE));
        ASSERT_TRUE(Pump([&] { return !messages.empty(); }, 2000));
        PumpFor(200); // time for what a Yes would have done
        EXPECT_EQ(g_directories->size(), 5u);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find(": Are you sure you wish to delete 'New Directory'?"),
                  std::string::npos);
        answer = win::IDYES;
        SelectRow(dlg.DirectoryList(), 0);
        Click(dlg.FindWindow(IDC_DIR_DELETE));
        EXPECT_EQ(g_pCurrentDirectory, c);
        ASSERT_TRUE(Pump([] { return g_directories->size() == 4u; }));
        EXPECT_EQ(dlg.DirectoryList()->GetSelectedRow(), 0);
        ExpectPaneMatchesList(dlg);
        // The folder now current shows its blocks once the deletion is done.
        EXPECT_TRUE(WaitLoaded(dlg, c));
        // Any other row: the row above it.
        SelectRow(dlg.DirectoryList(), 2);
        Click(dlg.FindWindow(IDC_DIR_DELETE));
        ASSERT_TRUE(Pump([] { return g_directories->size() == 3u; }));
        EXPECT_EQ(dlg.DirectoryList()->GetSelectedRow(), 1);
        EXPECT_EQ(g_pCurrentDirectory, dlg.DirectoryList()->GetDirectory(1));
        ExpectPaneMatchesList(dlg);
        // Down to the last one: no directory current, both panes empty.
        while (!g_directories->empty()) {
            const std::size_t n = g_directories->size();
            SelectRow(dlg.DirectoryList(), 0);
            Click(dlg.FindWindow(IDC_DIR_DELETE));
            ASSERT_TRUE(Pump([n] { return g_directories->size() == n - 1; }));
        }
        EXPECT_EQ(g_pCurrentDirectory, nullptr);
        EXPECT_EQ(dlg.DirectoryList()->GetItemCount(), 0);
        EXPECT_EQ(dlg.BlockList()->GetItemCount(), 0);
    });
    g_pfnChooseFolder = pfnChooser;
    s_chosenFolder.clear();
}

// Runs fn inside the next modal dialog that opens over the browser.
void InNextModal(std::function<void(wxDialog&)> fn) {
    wxTheApp->CallAfter([fn] {
        wxDialog* modal = nullptr;
        Pump(
            [&] {
                for (wxWindow* w : wxTopLevelWindows)
                    if (auto* d = ptest::WxCast<wxDialog>(w);
                        d && d->IsModal() && !CLibraryDlg::GetOpen()->IsDescendant(d) &&
                        d != CLibraryDlg::GetOpen())
                        modal = d;
                return modal != nullptr;
            },
            5000);
        if (modal == nullptr) {
            ADD_FAILURE() << "no modal dialog";
            return;
        }
        fn(*modal);
    });
}

// Where the last word of each line of dark text in an image starts, for the lines of more
// than one word: lines are bands of rows with dark pixels, words runs of dark columns more
// than nBlank pixels apart.
std::vector<int> LastWordStarts(const wxImage& image, int nBlank) {
    const int w = image.GetWidth(), h = image.GetHeight();
    auto dark = [&](int x, int y) {
        return image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y) < 3 * 110;
    };
    auto rowInk = [&](int y) {
        for (int x = 0; x < w; ++x)
            if (dark(x, y))
                return true;
        return false;
    };
    std::vector<int> starts;
    for (int y = 0; y < h;) {
        if (!rowInk(y)) {
            ++y;
            continue;
        }
        int yEnd = y;
        while (yEnd < h && rowInk(yEnd))
            ++yEnd;
        int nLast = -1, nWords = 0, nGap = nBlank;
        for (int x = 0; x < w; ++x) {
            bool bInk = false;
            for (int yy = y; yy < yEnd && !bInk; ++yy)
                bInk = dark(x, yy);
            if (!bInk) {
                ++nGap;
                continue;
            }
            if (nGap >= nBlank) {
                nLast = x;
                ++nWords;
            }
            nGap = 0;
        }
        if (nWords >= 2)
            starts.push_back(nLast);
        y = yEnd;
    }
    return starts;
}

void OpenDirectoryProperties(CLibraryDlg& dlg) {
    wxCommandEvent menu(wxEVT_MENU, 2001); // "Properties"
    dlg.GetEventHandler()->ProcessEvent(menu);
}

TEST_F(DialogGuiTest, DirectoryPropertiesRenameWithoutReloadOrReloadFromANewFolder) {
    PT_NEED_REAL_DRAWINGS();
    Directory* d = AddFolder("Doors", {{"DOOR", kR14}, {"OLD", kR11}});
    AddFolder("Other", {{"WIN", kR14}, {"NEW1", kR10}, {"NEW2", kR11}});
    RunDialog([&](CLibraryDlg& dlg) {
        ASSERT_TRUE(WaitLoaded(dlg, d));
        InNextModal([](wxDialog& props) {
            auto& p = static_cast<CDirectoryPropertiesDlg&>(props);
            EXPECT_EQ(p.m_listTypes->GetCount(), 4u); // R11/12, R14, the line, the total
            EXPECT_EQ(p.m_listTypes->GetString(3), "Total\t2");
            props.Raise();
            props.Refresh();
            props.Update();
            PumpFor(300);
            {
                // As shown: each count stands in one column, whatever the width of its label.
                const wxRect r = p.m_listTypes->GetRect();
                wxBitmap bitmap(r.GetSize());
                {
                    wxClientDC source(&props);
                    wxMemoryDC target(bitmap);
                    target.Blit(0, 0, r.width, r.height, &source, r.x, r.y);
                }
                // Inside the frame and left of the scroll bar.
                const wxImage shown = bitmap.ConvertToImage().GetSubImage(
                    wxRect(3, 3, r.width - 3 - wxSystemSettings::GetMetric(wxSYS_VSCROLL_X) - 6,
                           r.height - 6));
                const std::vector<int> counts = LastWordStarts(shown, 8);
                // (No ASSERT here: the dialog must still be closed below.)
                EXPECT_EQ(counts.size(), 3u) << "a count does not stand apart from its label";
                if (counts.size() == 3u) {
                    EXPECT_LE(*std::max_element(counts.begin(), counts.end()) -
                                  *std::min_element(counts.begin(), counts.end()),
                              2)
                        << counts[0] << " " << counts[1] << " " << counts[2];
                }
            }
            // A real click on the summary's first row selects nothing.
            std::atomic<int> nClicked{0};
            p.m_listTypes->Bind(wxEVT_LEFT_DOWN, [&](wxMouseEvent& event) {
                ++nClicked;
                event.Skip();
            });
            const wxPoint row = p.m_listTypes->ClientToScreen(wxPoint(10, 8));
            std::atomic<bool> bClicked{false};
            std::thread driver([&] { bClicked = XdoTool(At(row) + " click 1"); });
            Pump([&] { return bClicked.load() && nClicked > 0; }, 5000);
            driver.join();
            PumpFor(100);
            EXPECT_GT(nClicked, 0) << "the click did not reach the list";
            EXPECT_EQ(p.m_listTypes->GetSelection(), wxNOT_FOUND);
            p.m_editDescription->SetValue("Front Doors");
            Click(p.FindWindow(wxID_OK));
        });
        OpenDirectoryProperties(dlg);
        EXPECT_EQ(g_pCurrentDirectory, d); // the same record: no reload
        EXPECT_EQ(d->m_strDescription, "Front Doors");
        EXPECT_EQ(dlg.DirectoryList()->GetItemText(0), "Front Doors");

        const std::string other = folders[1].path().string();
        InNextModal([other](wxDialog& props) {
            auto& p = static_cast<CDirectoryPropertiesDlg&>(props);
            p.m_editPath->SetValue(other);
            Click(p.FindWindow(wxID_OK));
        });
        OpenDirectoryProperties(dlg);
        Directory* fresh = g_pCurrentDirectory;
        ASSERT_NE(fresh, nullptr);
        EXPECT_EQ(fresh->m_strPath, other);
        EXPECT_EQ(fresh->m_strDescription, "Front Doors");
        EXPECT_EQ(dlg.DirectoryList()->GetDirectory(0), fresh);
        ASSERT_TRUE(WaitLoaded(dlg, fresh));
        EXPECT_EQ(dlg.BlockList()->GetItemCount(), 3);
    });
}

std::vector<std::string> SummaryLines(CDirectoryPropertiesDlg& props) {
    std::vector<std::string> lines;
    for (unsigned i = 0; i < props.m_listTypes->GetCount(); ++i)
        lines.push_back(FromWx(props.m_listTypes->GetString(i)));
    return lines;
}

// The properties dialog follows a load while it is open: its timer fills the Blocks summary
// again and enables Reload Blocks once the folder is loaded, Save LSAs once descriptions wait
// to be saved. Save LSAs writes them into the drawings; Reload Blocks reads the folder again
// with the dialog still open.
TEST_F(DialogGuiTest, DirectoryPropertiesFollowALoadSaveDescriptionsAndReloadTheFolder) {
    PT_NEED_REAL_DRAWINGS();
    Directory* d = AddFolder("Doors", {{"DOOR", kR14}, {"GATE", kR14}, {"PLAN", kR11}});
    const fs::path folder = d->m_strPath;
    // The description of a side file, for a drawing whose own entry is empty: it waits.
    folders.back().Write("ZELLIB/DOOR.lsa", "Oak door\r\n");
    ASSERT_EQ(ReadDrawingFile((folder / "DOOR.dwg").string()).strDescEntry, "");
    // The worker reads drawings under this lock (listing the folder needs none): held, it
    // keeps the folder loading until the dialog is open.
    std::unique_lock reading(g_dwgReadLock);
    std::vector<std::string> atOpening;
    bool bReloadAtOpening = true, bSaveAtOpening = true;
    RunDialog([&](CLibraryDlg& dlg) {
        ASSERT_TRUE(Pump([&] { return dlg.BlockList()->GetItemCount() == 3; }));
        InNextModal([&](wxDialog& props) {
            auto& p = static_cast<CDirectoryPropertiesDlg&>(props);
            atOpening = SummaryLines(p);
            bReloadAtOpening = p.m_btnReload->IsEnabled();
            bSaveAtOpening = p.m_btnSaveLsas->IsEnabled();
            reading.unlock();
            const std::vector<std::string> loaded{"R11/12\t1", "R14\t2", "--------------------",
                                                  "Total\t3"};
            EXPECT_TRUE(Pump(
                [&] {
                    return SummaryLines(p) == loaded && p.m_btnReload->IsEnabled() &&
                           p.m_btnSaveLsas->IsEnabled();
                },
                10000))
                << ::testing::PrintToString(SummaryLines(p));

            Click(p.m_btnSaveLsas);
            EXPECT_FALSE(p.m_btnSaveLsas->IsEnabled());
            EXPECT_EQ(ReadDrawingFile((folder / "DOOR.dwg").string()).strDescEntry, "Oak door");

            // A drawing added meanwhile is found by the new read.
            ptest::CopyDrawing(ptest::RealDrawingsDir() / kR10, folder / "STAIR.dwg");
            Click(p.m_btnReload);
            EXPECT_FALSE(p.m_btnReload->IsEnabled());
            Directory* fresh = g_pCurrentDirectory;
            EXPECT_NE(fresh, d);
            EXPECT_TRUE(Pump(
                [&] {
                    return fresh->m_bScanned && p.m_btnReload->IsEnabled() &&
                           SummaryLines(p).back() == "Total\t4";
                },
                10000))
                << ::testing::PrintToString(SummaryLines(p));
            EXPECT_TRUE(p.IsModal());
            Click(p.FindWindow(wxID_OK));
        });
        OpenDirectoryProperties(dlg);
        if (reading.owns_lock())
            reading.unlock(); // never leave the worker waiting behind a failure
        EXPECT_EQ(dlg.BlockList()->GetItemCount(), 4);
    });
    // While the folder was still being read: nothing known of the drawings yet.
    EXPECT_EQ(atOpening, (std::vector<std::string>{"Unknwn\t3", "--------------------", "Total\t3"}));
    EXPECT_FALSE(bReloadAtOpening);
    EXPECT_FALSE(bSaveAtOpening);
}

// A folder without blocks shows "0" and "D" in the pane whatever the reason; Item Properties
// and the folder's properties say which it is.
TEST_F(DialogGuiTest, AFolderWithoutBlocksSaysWhyInItemPropertiesAndItsProperties) {
    PT_NEED_REAL_DRAWINGS();
    AddFolder("Doors", {{"DOOR", kR14}});
    ptest::TempDir place;
    const std::string file = place.Write("note.txt", "x");
    fs::create_directory(place.path() / "empty");
    place.Write("others/readme.txt", "x");
    struct Case {
        const char* name;
        std::string path;
        std::string why;
    } cases[] = {
        {"Empty", place / "empty", "The folder holds no drawings."},
        {"Others", place / "others", "The folder holds no drawings."},
        {"Missing", place / "missing", "The folder does not exist."},
        {"File", file, "This is not a folder."},
    };
    for (const Case& c : cases)
        AddFolder(c.name, {})->m_strPath = c.path;
    RunDialog([&](CLibraryDlg& dlg) {
        auto* itemProps = Control<wxStaticText>(dlg, IDC_ITEM_PROPS);
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(c.name);
            Directory* d = std::next(g_directories->begin(), long(i + 1))->get();
            SelectRow(dlg.DirectoryList(), long(i + 1));
            ASSERT_TRUE(Pump([&] {
                return g_pCurrentDirectory == d &&
                       dlg.DirectoryList()->GetItemText(long(i + 1), kColStatus) == "D";
            }));
            EXPECT_EQ(dlg.DirectoryList()->GetItemText(long(i + 1), kColCount), "0");
            EXPECT_EQ(FromWx(itemProps->GetLabel()), c.why);
            std::vector<std::string> lines;
            InNextModal([&](wxDialog& props) {
                lines = SummaryLines(static_cast<CDirectoryPropertiesDlg&>(props));
                Click(props.FindWindow(wxID_CANCEL));
            });
            OpenDirectoryProperties(dlg);
            ASSERT_GE(lines.size(), 3u);
            EXPECT_EQ(lines[0], "--------------------");
            EXPECT_EQ(lines[1], "Total\t0");
            std::string said;
            for (std::size_t k = 2; k < lines.size(); ++k)
                said += (k > 2 ? " " : "") + lines[k];
            EXPECT_EQ(said, c.why);
        }
        // A folder with drawings says nothing of the kind.
        SelectRow(dlg.DirectoryList(), 0);
        ASSERT_TRUE(WaitLoaded(dlg, g_directories->front().get()));
        std::vector<std::string> lines;
        InNextModal([&](wxDialog& props) {
            lines = SummaryLines(static_cast<CDirectoryPropertiesDlg&>(props));
            Click(props.FindWindow(wxID_CANCEL));
        });
        OpenDirectoryProperties(dlg);
        EXPECT_EQ(lines, (std::vector<std::string>{"R14\t1", "--------------------", "Total\t1"}));
    });
}

// What the X server shows in a rectangle of the screen: 0xRRGGBB, rows top-down.
std::vector<uint32_t> ScreenPixels(const wxRect& r) {
    ptest::TempDir dir;
    const std::string file = dir / "shot.rgb";
    const auto shot = ptest::RunProgram(
        "import", {"-window", "root", "-crop",
                   std::to_string(r.width) + "x" + std::to_string(r.height) + "+" +
                       std::to_string(r.x) + "+" + std::to_string(r.y),
                   "-depth", "8", "rgb:" + file});
    EXPECT_TRUE(shot.Succeeded()) << shot.output;
    const std::string bytes = ptest::ReadText(file);
    std::vector<uint32_t> pixels;
    for (std::size_t i = 0; i + 2 < bytes.size(); i += 3)
        pixels.push_back(uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 |
                         uint8_t(bytes[i + 2]));
    return pixels;
}

// The largest share of a picture's pixels that the screen area shows unchanged, over every
// place the picture could have inside it.
double BestMatch(const std::vector<uint32_t>& screen, int sw, int sh,
                 const std::vector<uint32_t>& picture, int pw, int ph) {
    if (screen.size() != std::size_t(sw) * std::size_t(sh) || sw < pw || sh < ph)
        return 0;
    std::size_t best = 0;
    for (int oy = 0; oy + ph <= sh; ++oy)
        for (int ox = 0; ox + pw <= sw; ++ox) {
            std::size_t same = 0;
            for (int y = 0; y < ph; ++y)
                for (int x = 0; x < pw; ++x)
                    same += (screen[std::size_t((oy + y) * sw + ox + x)] & 0xFFFFFF) ==
                            (picture[std::size_t(y * pw + x)] & 0xFFFFFF);
            best = std::max(best, same);
        }
    return double(best) / double(picture.size());
}

// The share of the picture that the first item of the block pane shows on the screen.
double ShownShare(CLibraryDlg& dlg, const std::vector<uint32_t>& picture) {
    CBlockListCtrl* list = dlg.BlockList();
    wxRect item;
    if (list->GetItemCount() == 0 || !list->GetItemRect(0, item, wxLIST_RECT_BOUNDS))
        return 0;
    item.Inflate(4);
    const wxPoint at = list->GetItemsWindow()->ClientToScreen(item.GetPosition());
    const wxRect area(std::max(at.x, 0), std::max(at.y, 0), item.width, item.height);
    return BestMatch(ScreenPixels(area), area.width, area.height, picture, kLargePictureWidth,
                     kLargePictureHeight);
}

// A drawing changed between two openings is read again and its picture replaced in its
// place in the folder's list: the pane, filled and painted first with the picture it had,
// must show the new one.
TEST_F(DialogGuiTest, ThePaneShowsAPictureReplacedAfterItWasFilled) {
    PT_NEED_REAL_DRAWINGS();
    Directory* d = AddFolder("Parts", {{"PART", kR14}});
    d->m_nView = 0; // large icons, which show the large pictures
    const fs::path drawing = fs::path(d->m_strPath) / "PART.dwg";
    std::vector<uint32_t> before;
    int nImage = 0;
    RunDialog([&](CLibraryDlg& dlg) {
        ASSERT_TRUE(WaitLoaded(dlg, d));
        nImage = d->m_blocks.front()->m_nImage;
        ASSERT_GT(nImage, 0);
        ASSERT_TRUE(d->m_imlLarge.GetPixels(nImage, before));
        double shown = 0;
        EXPECT_TRUE(Pump([&] { return (shown = ShownShare(dlg, before)) > 0.95; }, 5000))
            << "the picture is not where the test looks for it: " << shown;
    });
    ptest::CopyDrawing(ptest::RealDrawingsDir() / "ngis-circle_R14.dwg", drawing);
    // The worker reads drawings under this lock: held, the pane is filled and painted with
    // the old picture before the drawing is read again.
    std::unique_lock reading(g_dwgReadLock);
    RunDialog([&](CLibraryDlg& dlg) {
        double shownOld = 0;
        EXPECT_TRUE(Pump([&] { return (shownOld = ShownShare(dlg, before)) > 0.95; }, 5000))
            << "the pane does not show the picture it had: " << shownOld;
        reading.unlock();
        ASSERT_TRUE(WaitLoaded(dlg, d));
        ASSERT_EQ(d->m_blocks.front()->m_nImage, nImage) << "not replaced in its place";
        std::vector<uint32_t> after;
        ASSERT_TRUE(d->m_imlLarge.GetPixels(nImage, after));
        ASSERT_LT(BestMatch(after, kLargePictureWidth, kLargePictureHeight, before,
                            kLargePictureWidth, kLargePictureHeight),
                  0.9)
            << "the two drawings' pictures are too alike to tell apart";
        double shown = 0;
        EXPECT_TRUE(Pump([&] { return (shown = ShownShare(dlg, after)) > 0.95; }, 5000))
            << "the pane still shows the old picture: " << shown << " of the new one";
    });
}

TEST_F(DialogGuiTest, ReloadLargeImagesOffAndSchemesRefill) {
    PT_NEED_REAL_DRAWINGS();
    Directory* d = AddFolder("Doors", {{"DOOR", kR14}, {"GATE", kR11}});
    d->m_strScheme = "Walls";
    RunDialog([&](CLibraryDlg& dlg) {
        ASSERT_TRUE(WaitLoaded(dlg, d));
        // Reload: a fresh record in the old one's place, read again from the folder.
        d->m_nSortKey = 8;                       // names, descending
        wxCommandEvent reload(wxEVT_MENU, 2002); // "Reload Directory"
        dlg.GetEventHandler()->ProcessEvent(reload);
        Directory* fresh = g_pCurrentDirectory;
        ASSERT_NE(fresh, d);
        EXPECT_EQ(g_directories->front().get(), fresh);
        EXPECT_EQ(fresh->m_nSortKey, 8);
        EXPECT_EQ(dlg.DirectoryList()->GetDirectory(0), fresh);
        ASSERT_TRUE(WaitLoaded(dlg, fresh));
        EXPECT_EQ(RowNames(dlg), (std::vector<std::string>{"GATE", "DOOR"}));

        // Large images off while the pane shows large icons: the report view at once, even
        // though the dialog is cancelled.
        dlg.Blocks().SetView(0);
        InNextModal([](wxDialog& props) {
            auto& p = static_cast<CDirectoryPropertiesDlg&>(props);
            p.m_chkLargeImages->SetValue(false);
            wxCommandEvent tick(wxEVT_CHECKBOX, p.m_chkLargeImages->GetId());
            tick.SetEventObject(p.m_chkLargeImages);
            tick.SetInt(0);
            p.m_chkLargeImages->GetEventHandler()->ProcessEvent(tick);
            Click(p.FindWindow(wxID_CANCEL));
        });
        OpenDirectoryProperties(dlg);
        EXPECT_EQ(dlg.Blocks().GetView(), 3);
        EXPECT_TRUE(dlg.BlockList()->InReportView());
        EXPECT_EQ(fresh->m_bLargeImages, 1); // cancelled: the option stays

        // Schemes: the editor opens; then the list is filled again with the schemes made in
        // it, and a scheme that is not among them leaves "<None>" selected.
        InNextModal([](wxDialog& editor) {
            (*g_schemes)["Made"] = std::make_unique<LayerScheme>();
            Click(editor.FindWindow(wxID_OK));
        });
        Click(dlg.FindWindow(IDC_SCHEMES));
        EXPECT_TRUE(messages.empty());
        auto* schemes = Control<wxComboBox>(dlg, IDC_SCHEME);
        EXPECT_EQ(schemes->GetStringSelection(), "<None>");
        EXPECT_NE(schemes->FindString("Made", true), wxNOT_FOUND);
    });
}

TEST_F(DialogGuiTest, AFoldersSchemeIsListedSelectedAndKeptByOpeningAndClosing) {
    Directory* d = AddFolder("Plans", {});
    d->m_strScheme = "Mech";
    (*g_schemes)["Mech"] = std::make_unique<LayerScheme>();
    (*g_schemes)["Arch"] = std::make_unique<LayerScheme>();
    RunDialog([&](CLibraryDlg& dlg) {
        ASSERT_TRUE(Pump([&] { return g_pCurrentDirectory == d; }));
        std::vector<std::string> entries;
        for (unsigned i = 0; i < Control<wxComboBox>(dlg, IDC_SCHEME)->GetCount(); ++i)
            entries.push_back(FromWx(Control<wxComboBox>(dlg, IDC_SCHEME)->GetString(i)));
        EXPECT_EQ(entries, (std::vector<std::string>{"<None>", "Arch", "Mech"}));
        EXPECT_EQ(Control<wxComboBox>(dlg, IDC_SCHEME)->GetStringSelection(), "Mech");
    });
    EXPECT_EQ(d->m_strScheme, "Mech");
    EXPECT_EQ(g_schemes->size(), 2u);
}

TEST_F(DialogGuiTest, ASchemeChosenInTheBrowserMapsTheInsertedDrawing) {
    cad::StartFirstDrawing();
    auto& dir = folders.emplace_back();
    {
        dwg::DrawingBuilder b;
        b.Layer("WALLS", 3);
        b.SetLayer("WALLS");
        b.Line(0, 0, 10, 0);
        ASSERT_TRUE(dwg::WriteDwgFile(b.Database(), dir.file("walls.dwg"), {}));
    }
    auto pDirectory = std::make_unique<Directory>();
    pDirectory->m_strPath = dir.path().string();
    Directory* d = pDirectory.get();
    g_directories->push_back(std::move(pDirectory));
    auto arch = std::make_unique<LayerScheme>();
    arch->m_maps["WALLS"] = "A-WALL";
    (*g_schemes)["Arch"] = std::move(arch);
    RunDialog([&](CLibraryDlg& dlg) {
        ASSERT_TRUE(WaitLoaded(dlg, d));
        auto* schemes = Control<wxComboBox>(dlg, IDC_SCHEME);
        schemes->SetSelection(schemes->FindString("Arch", true));
        SelectRow(dlg.BlockList(), 0);
        Click(Control<wxButton>(dlg, IDC_INSERT));
        EXPECT_TRUE(Pump([] { return !g_bCloseArmed.load(); }, 5000));
    });
    EXPECT_EQ(d->m_strScheme, "Arch");
    cad::PickPoint(0, 0, 0);
    cad::ProcessInput();
    AcDbDatabase* db = acdbCurDwg();
    ASSERT_NE(db, nullptr);
    auto* blocks = dynamic_cast<AcDbBlockTable*>(db->objectOf(db->blockTableId()));
    AcDbObjectId id;
    ASSERT_EQ(blocks->getAt("walls", id), Acad::eOk) << output;
    auto* block = dynamic_cast<AcDbBlockTableRecord*>(db->objectOf(id));
    ASSERT_EQ(block->entityIds().size(), 1u);
    auto* line = dynamic_cast<AcDbEntity*>(db->objectOf(block->entityIds().front()));
    EXPECT_EQ(line->layer(), "A-WALL");
}

TEST_F(DialogGuiTest, ReleaseThirteenHostDisablesNewerBlocksAndOldFormatsHaveNoDescription) {
    PT_NEED_REAL_DRAWINGS();
    cad::HostOptions options;
    options.gui = false;
    options.profileDir = profile.path().string();
    options.acadver = "13";
    cad::InitHost(options);
    Directory* d = AddFolder("Mixed", {{"NEW", kR14}, {"OLD", kR13}, {"OLDER", kR11}});
    RunDialog([&](CLibraryDlg& dlg) {
        EXPECT_EQ(dlg.GetHostType(), 14);
        ASSERT_TRUE(WaitLoaded(dlg, d));
        const struct {
            const char* name;
            bool bActions, bEditDesc;
            const char* label;
        } cases[] = {{"NEW", false, true, "R14"},
                     {"OLD", true, true, "R13"},
                     {"OLDER", true, false, "R11/12"}};
        for (const auto& c : cases) {
            // Filled in the report view, every column is there without a view change.
            EXPECT_EQ(dlg.BlockList()->GetItemText(RowOf(dlg, c.name), kColRel), c.label);
            SelectRow(dlg.BlockList(), RowOf(dlg, c.name));
            EXPECT_EQ(Control<wxButton>(dlg, IDC_INSERT)->IsEnabled(), c.bActions) << c.name;
            EXPECT_EQ(Control<wxButton>(dlg, IDC_XREF)->IsEnabled(), c.bActions) << c.name;
            EXPECT_EQ(Control<wxButton>(dlg, IDC_OPEN)->IsEnabled(), c.bActions) << c.name;
            EXPECT_EQ(Control<wxButton>(dlg, IDC_EDIT_DESC)->IsEnabled(), c.bEditDesc) << c.name;
            const std::string text = FromWx(Control<wxStaticText>(dlg, IDC_ITEM_PROPS)->GetLabel());
            EXPECT_EQ(text.rfind(std::string("Block: ") + c.name + "\nDesc: ", 0), 0u) << text;
        }
        // Return does nothing on a block newer than the host.
        SelectRow(dlg.BlockList(), RowOf(dlg, "NEW"));
        PressKey(dlg.BlockList(), WXK_RETURN);
        EXPECT_TRUE(g_bCloseArmed.load());
    });
    EXPECT_EQ(output.find(kInsertNote), std::string::npos);
}

TEST_F(DialogGuiTest, LaterReleasesShowPicturesAndLabelsAndOnlyAHostAsNewMayUseThem) {
    PT_NEED_REAL_DRAWINGS();
    const std::vector<std::pair<std::string, const char*>> files = {
        {"A", "acs-sample_2004.dwg"}, {"B", "ldwg-example_2000.dwg"},
        {"C", "acs-sample_2013.dwg"}, {"D", "acs-sample_2018.dwg"},
        {"E", "acs-sample_2007.dwg"}, {"F", kR14}};
    const std::map<std::string, const char*> labels = {{"A", "R2004"}, {"B", "R2000"},
                                                       {"C", "R2013"}, {"D", "R2018"},
                                                       {"E", "R2007"}, {"F", "R14"}};
    const struct {
        const char* acadver;
        int nHostType;
        const char* usable; // the blocks Insert, Xref and Open take
    } hosts[] = {{"14.01", 15, "F"}, {"15.0", 16, "BF"}};
    Directory* d = AddFolder("Releases", files);
    for (const auto& host : hosts) {
        SCOPED_TRACE(host.acadver);
        cad::HostOptions options;
        options.gui = false;
        options.profileDir = profile.path().string();
        options.acadver = host.acadver;
        cad::InitHost(options);
        RunDialog([&](CLibraryDlg& dlg) {
            EXPECT_EQ(dlg.GetHostType(), host.nHostType);
            ASSERT_TRUE(WaitLoaded(dlg, d));
            std::vector<uint32_t> placeholder, picture;
            ASSERT_TRUE(d->m_imlSmall.GetPixels(0, placeholder));
            for (const auto& [name, label] : labels) {
                SCOPED_TRACE(name);
                const long nRow = RowOf(dlg, name);
                EXPECT_EQ(dlg.BlockList()->GetItemText(nRow, kColRel), label);
                // Every one of them has a picture of its own, PNG previews included.
                const Block* pBlock = dlg.BlockList()->GetBlock(nRow);
                ASSERT_NE(pBlock->m_nImage, 0);
                ASSERT_TRUE(d->m_imlSmall.GetPixels(pBlock->m_nImage, picture));
                EXPECT_NE(picture, placeholder);
                SelectRow(dlg.BlockList(), nRow);
                const bool bUsable = std::string(host.usable).find(name) != std::string::npos;
                EXPECT_EQ(Control<wxButton>(dlg, IDC_INSERT)->IsEnabled(), bUsable);
                EXPECT_EQ(Control<wxButton>(dlg, IDC_XREF)->IsEnabled(), bUsable);
                EXPECT_EQ(Control<wxButton>(dlg, IDC_OPEN)->IsEnabled(), bUsable);
                EXPECT_TRUE(Control<wxButton>(dlg, IDC_EDIT_DESC)->IsEnabled());
                const std::string text =
                    FromWx(Control<wxStaticText>(dlg, IDC_ITEM_PROPS)->GetLabel());
                EXPECT_NE(text.find(std::string("File Type: ") + label + "\n"), std::string::npos)
                    << text;
            }
            // The labels fit their column, and sorting by it goes by release.
            // (The list draws a few pixels of padding each side of its text.)
            for (const auto& [name, label] : labels)
                EXPECT_GT(dlg.BlockList()->GetColumnWidth(kColRel),
                          dlg.BlockList()->GetTextExtent(label).x + 8)
                    << label;
            // (The folder keeps its sort: the second click turns it round.)
            std::vector<std::string> byRelease{"F", "B", "A", "E", "C", "D"};
            if (host.nHostType == 16)
                std::reverse(byRelease.begin(), byRelease.end());
            ClickColumn(dlg.BlockList(), kColRel);
            EXPECT_EQ(RowNames(dlg), byRelease);
            if (host.nHostType == 16) {
                // The release 2000 host inserts the release 2000 drawing.
                SelectRow(dlg.BlockList(), RowOf(dlg, "B"));
                Click(Control<wxButton>(dlg, IDC_INSERT));
                EXPECT_TRUE(Pump([] { return !g_bCloseArmed.load(); }, 5000));
            }
        });
        if (host.nHostType == 16) {
            EXPECT_NE(output.find(kInsertNote), std::string::npos) << output;
            EXPECT_NE(output.find("B.dwg"), std::string::npos) << output;
            cad::PressEscape();
            cad::ProcessInput();
        }
        WaitForLoaderEnd();
    }
}

void ClickViewButton(CViewButton* button) {
    for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
        wxMouseEvent event(type);
        event.SetEventObject(button);
        event.m_x = 4;
        event.m_y = 4;
        button->GetEventHandler()->ProcessEvent(event);
    }
}

TEST_F(DialogGuiTest, ViewButtonCyclesWithoutLargeIconsWhenTheFolderHasNone) {
    PT_NEED_REAL_DRAWINGS();
    Directory* d = AddFolder("Doors", {{"DOOR", kR14}});
    d->m_bLargeImages = 0;
    d->CreateImageLists();
    RunDialog([&](CLibraryDlg& dlg) {
        ASSERT_TRUE(WaitLoaded(dlg, d));
        auto* button = static_cast<CViewButton*>(dlg.FindWindow(IDC_VIEW));
        std::vector<int> views;
        for (int i = 0; i < 4; ++i) {
            ClickViewButton(button);
            views.push_back(button->GetView());
        }
        EXPECT_EQ(views, (std::vector<int>{1, 2, 3, 1}));
        std::unique_ptr<wxMenu> menu(dlg.Blocks().BuildViewMenu(true));
        EXPECT_EQ(menu->FindItem("Large Icons"), wxNOT_FOUND);
        EXPECT_TRUE(menu->IsChecked(menu->FindItem("Small Icons")));
    });
    d->m_bLargeImages = 1;
    RunDialog([&](CLibraryDlg& dlg) {
        ASSERT_TRUE(WaitLoaded(dlg, d));
        auto* button = static_cast<CViewButton*>(dlg.FindWindow(IDC_VIEW));
        EXPECT_EQ(button->GetView(), 1); // the folder kept its view
        ClickViewButton(button);
        ClickViewButton(button);
        ClickViewButton(button);
        EXPECT_EQ(button->GetView(), 0);
        EXPECT_EQ(dlg.BlockList()->GetView(), CBlockListCtrl::kLargeIcons);
    });
}

TEST_F(DialogGuiTest, DismissingTheViewMenuLeavesTheViewAndAChoiceFromItChangesIt) {
    PT_NEED_REAL_DRAWINGS();
    Directory* d = AddFolder("Doors", {{"DOOR", kR14}, {"FRAME", kR11}});
    RunDialog([&](CLibraryDlg& dlg) {
        ASSERT_TRUE(WaitLoaded(dlg, d));
        auto* button = static_cast<CViewButton*>(dlg.FindWindow(IDC_VIEW));
        for (int i = 0; i < 4 && button->GetView() != 2; ++i)
            ClickViewButton(button);
        ASSERT_EQ(button->GetView(), 2);
        std::atomic<int> nOpened{0}, nClosed{0};
        button->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
            ++nOpened;
            event.Skip();
        });
        button->Bind(wxEVT_MENU_CLOSE, [&](wxMenuEvent& event) {
            ++nClosed;
            event.Skip();
        });
        dlg.Raise();
        PumpFor(200);
        const wxSize size = button->GetClientSize();
        ASSERT_TRUE(button->IsOnArrow(size.x - 4));
        const wxPoint arrow = button->ClientToScreen(wxPoint(size.x - 4, size.y / 2));
        const wxPoint outside(1270, 1010); // the bare screen, away from dialog and menu
        ASSERT_FALSE(dlg.GetScreenRect().Contains(outside));

        struct Case {
            const char* name;
            std::string input; // given once the menu is open
            int nView;         // the view afterwards
        };
        const Case cases[] = {
            {"Escape", "key Escape", 2},
            {"a click elsewhere", At(outside) + " click 1", 2},
            // The menu really takes this input: its first entry is chosen.
            {"Down and Return", "key Down Return", 0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const int nOpenedBefore = nOpened, nClosedBefore = nClosed;
            std::atomic<bool> bDriven{false}, bOpened{false}, bInput{false};
            // The press on the arrow opens the menu inside the button's handler, whose loop
            // runs until the menu is gone: the input comes from this thread meanwhile.
            std::thread driver([&] {
                if (XdoTool(At(arrow) + " click 1") &&
                    WaitFor([&] { return nOpened > nOpenedBefore; }, 5000)) {
                    bOpened = true;
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    bInput = XdoTool(c.input);
                }
                // Never leave a menu open behind a failure.
                if (!WaitFor([&] { return nClosed > nClosedBefore; }, 5000))
                    XdoTool("key Escape");
                bDriven = true;
            });
            const bool bEnded = Pump([&] { return bDriven && nClosed > nClosedBefore; }, 20000);
            driver.join();
            EXPECT_TRUE(bOpened) << "the click on the arrow opened no menu";
            EXPECT_TRUE(bInput);
            EXPECT_TRUE(bEnded);
            PumpFor(100);
            EXPECT_EQ(button->GetView(), c.nView);
            EXPECT_EQ(dlg.Blocks().GetView(), c.nView);
        }
        EXPECT_EQ(dlg.BlockList()->GetView(), CBlockListCtrl::kLargeIcons); // Large Icons, as chosen last
    });
}

TEST_F(DialogGuiTest, QuickFindAcrossLoadedFoldersWithWildcards) {
    PT_NEED_REAL_DRAWINGS();
    Directory* first = AddFolder("First", {{"DOOR", kR14}, {"FRAME", kR11}, {"WINDOW", kR10}});
    Directory* second = AddFolder("Second", {{"WALL", kR14}});
    RunDialog([&](CLibraryDlg& dlg) {
        ASSERT_TRUE(WaitLoaded(dlg, first));
        ASSERT_TRUE(Pump([&] { return Loaded(second); }));
        auto selected = [&] {
            const Block* b = dlg.BlockList()->GetBlock(dlg.BlockList()->GetSelectedRow());
            return b ? b->m_strName : std::string();
        };
        // "r,w": names ending in r or beginning with w.
        dlg.QuickFind().Edit()->SetValue("r,w");
        EXPECT_EQ(selected(), "DOOR");
        PressKey(dlg.QuickFind().Edit(), WXK_RETURN); // Return in the box is no Insert
        EXPECT_TRUE(g_bCloseArmed.load());
        wxCommandEvent enter(wxEVT_TEXT_ENTER, IDC_QUICK_FIND);
        enter.SetEventObject(dlg.QuickFind().Edit());
        dlg.QuickFind().Edit()->GetEventHandler()->ProcessEvent(enter);
        EXPECT_EQ(selected(), "WINDOW");
        // Past the last match: the next loaded folder with one.
        dlg.QuickFind().Edit()->GetEventHandler()->ProcessEvent(enter);
        EXPECT_EQ(g_pCurrentDirectory, second);
        EXPECT_EQ(dlg.DirectoryList()->GetSelectedRow(), 1);
        ASSERT_TRUE(WaitLoaded(dlg, second));
        // Selected once the loader has shown the folder.
        EXPECT_TRUE(Pump([&] { return selected() == "WALL"; }, 3000)) << selected();
        // No other folder matches: back to the first match of the pane.
        dlg.QuickFind().Edit()->SetValue("wal");
        dlg.QuickFind().Edit()->GetEventHandler()->ProcessEvent(enter);
        EXPECT_EQ(g_pCurrentDirectory, second);
        EXPECT_EQ(selected(), "WALL");
        // While the folder is loading nothing happens.
        SelectRow(dlg.DirectoryList(), 0);
        ASSERT_TRUE(WaitLoaded(dlg, first));
        first->m_bScanned = 0;
        dlg.QuickFind().Edit()->SetValue("frame");
        EXPECT_NE(selected(), "FRAME");
        first->m_bScanned = 1;
        // An empty box matches the first row.
        dlg.QuickFind().Edit()->SetValue("");
        EXPECT_EQ(dlg.BlockList()->GetSelectedRow(), 0);
    });
}

TEST_F(DialogGuiTest, EditDescriptionRefusesReadOnlyFilesAndLongTextWritesOrSaysItCouldNot) {
    PT_NEED_REAL_DRAWINGS();
    Directory* d = AddFolder("Doors", {{"DOOR", kR14}, {"GATE", kR14}, {"BROKEN", kR14}});
    ASSERT_EQ(::chmod(folders[0].file("DOOR.dwg").c_str(), 0444), 0);
    // BROKEN's text entry is said to lie in the file header: the write is refused.
    fixtures::Bytes broken = fixtures::ReadFile(folders[0].file("BROKEN.dwg"));
    const uint32_t seeker = broken[0x0D] | broken[0x0E] << 8 | broken[0x0F] << 16;
    ASSERT_EQ(broken.at(seeker + 21), 1);
    fixtures::PutLE32(broken, seeker + 22, 0x20);
    fixtures::WriteFile(folders[0].file("BROKEN.dwg"), broken);
    RunDialog([&](CLibraryDlg& dlg) {
        ASSERT_TRUE(WaitLoaded(dlg, d));
        SelectRow(dlg.BlockList(), RowOf(dlg, "DOOR"));
        Block* door = dlg.BlockList()->GetBlock(RowOf(dlg, "DOOR"));
        const std::string before = door->m_strDescription;
        Click(Control<wxButton>(dlg, IDC_EDIT_DESC));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0],
                  "Partorium: This file is read only.\nThe description cannot be changed.");
        EXPECT_EQ(door->m_strDescription, before);

        // A writable one: the text goes into the pane and the file. Too long a text is not
        // cut silently: typing past 70 characters is refused with the limit message, and 70
        // characters needing more than the entry's 70 bytes with one that counts bytes; the
        // text stays to be edited.
        const std::string limit = "Partorium: Please enter no more than 70 characters.";
        const std::string bytes = "Partorium: Please enter no more than 70 bytes: this "
                                  "description needs 71 (a character outside plain ASCII "
                                  "takes two or more).";
        SelectRow(dlg.BlockList(), RowOf(dlg, "GATE"));
        InNextModal([&](wxDialog& edit) {
            wxTextCtrl* text = static_cast<CEditDescriptionDlg&>(edit).m_edit;
            text->SetValue(std::string(70, 'x'));
            text->AppendText("y");
            EXPECT_EQ(text->GetValue(), std::string(70, 'x'));
            EXPECT_EQ(messages, (std::vector<std::string>{messages[0], limit}));
            const wxString wide =
                wxString::FromUTF8("Garden gate " + std::string(57, 'x') + "\xC3\xA9");
            EXPECT_EQ(wide.length(), 70u);
            text->SetValue(wide);
            Click(edit.FindWindow(wxID_OK));
            EXPECT_TRUE(edit.IsModal()) << "the dialog stays open";
            EXPECT_EQ(messages, (std::vector<std::string>{messages[0], limit, bytes}));
            EXPECT_EQ(text->GetValue(), wide);
            text->SetValue("Garden gate");
            Click(edit.FindWindow(wxID_OK));
            if (edit.IsModal()) // never left open by a failure above
                edit.EndModal(wxID_CANCEL);
        });
        Click(Control<wxButton>(dlg, IDC_EDIT_DESC));
        const long gate = RowOf(dlg, "GATE");
        EXPECT_EQ(dlg.BlockList()->GetBlock(gate)->m_strDescription, "Garden gate");
        EXPECT_NE(FromWx(Control<wxStaticText>(dlg, IDC_ITEM_PROPS)->GetLabel()).find("Desc: Garden gate\n"),
                  std::string::npos);
        EXPECT_EQ(ReadDrawingFile(folders[0].file("GATE.dwg")).strDescEntry, "Garden gate");

        // A write that fails says so; the text stays in memory and in the pane.
        SelectRow(dlg.BlockList(), RowOf(dlg, "BROKEN"));
        InNextModal([](wxDialog& edit) {
            static_cast<CEditDescriptionDlg&>(edit).m_edit->SetValue("Broken gate");
            Click(edit.FindWindow(wxID_OK));
        });
        Click(Control<wxButton>(dlg, IDC_EDIT_DESC));
        EXPECT_EQ(messages.back(), "Partorium: Could not write to file.\nDescription not saved.");
        EXPECT_EQ(dlg.BlockList()->GetBlock(RowOf(dlg, "BROKEN"))->m_strDescription, "Broken gate");
        EXPECT_EQ(fixtures::ReadFile(folders[0].file("BROKEN.dwg")), broken);
    });
    ::chmod(folders[0].file("DOOR.dwg").c_str(), 0644);
}

} // namespace
