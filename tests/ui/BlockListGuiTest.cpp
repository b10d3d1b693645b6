// The block pane's list in the browser on the X server, under a window manager: a large
// cached folder shown at once, the four views' keys, menus and sorting, the icon views'
// spacing and labels, the highlight of a selected item, and real clicks and keys.
#include "tests/ui/BrowserFixture.h"

#include "platform/win/FileStatus.h"
#include "src/ui/BlockListCtrl.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/headerctrl.h>
#include <wx/settings.h>

#include <unordered_set>

using namespace browsertest;

namespace {

const std::string kSamples = PT_BINARY_DIR "/samples";

class BlockListGuiTest : public BrowserTest {
protected:
    std::string inserted;
    // A folder of copies of sample drawings under the given names.
    Directory* AddSamples(const std::vector<std::pair<std::string, std::string>>& files) {
        auto& dir = folders.emplace_back();
        for (const auto& [name, sample] : files)
            fs::copy_file(kSamples + "/" + sample + ".dwg", dir.file(name + ".dwg"));
        auto pDirectory = std::make_unique<Directory>();
        pDirectory->m_strPath = dir.path().string();
        pDirectory->m_strDescription = "Folder " + std::to_string(folders.size());
        g_directories->push_back(std::move(pDirectory));
        return g_directories->back().get();
    }
    Directory* AddSamples(int n) {
        static const char* const kNames[] = {"bolt-m10", "door-900", "window-600", "el-light"};
        std::vector<std::pair<std::string, std::string>> files;
        for (int i = 0; i < n; ++i)
            files.emplace_back("part-" + std::to_string(100 + i), kNames[i % 4]);
        return AddSamples(files);
    }

    static void Key(CLibraryDlg& dlg, int key) {
        wxWindow* items = dlg.BlockList()->GetItemsWindow();
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = key;
        event.SetEventObject(items);
        items->GetEventHandler()->ProcessEvent(event);
    }
    static wxRect Rect(CLibraryDlg& dlg, long nRow, int code) {
        wxRect rect;
        EXPECT_TRUE(dlg.BlockList()->GetItemRect(nRow, rect, code));
        return rect;
    }
    // What the items window shows now.
    static wxImage Shot(CLibraryDlg& dlg) {
        wxWindow* items = dlg.BlockList()->GetItemsWindow();
        items->Refresh();
        items->Update();
        PumpFor(100);
        const wxSize size = items->GetClientSize();
        wxBitmap bitmap(size);
        {
            wxMemoryDC target(bitmap);
            wxClientDC source(items);
            target.Blit(0, 0, size.x, size.y, &source, 0, 0);
        }
        return bitmap.ConvertToImage();
    }
    static std::string PixelAt(const wxImage& image, const wxPoint& point) {
        return wxColour(image.GetRed(point.x, point.y), image.GetGreen(point.x, point.y),
                        image.GetBlue(point.x, point.y))
            .GetAsString(wxC2S_HTML_SYNTAX)
            .utf8_string();
    }
    // Real input from a thread of its own while this one keeps the dialog's loop running.
    static bool Drive(const std::string& input, const std::function<bool()>& done,
                      int ms = 5000) {
        std::atomic<bool> bSent{false}, bOk{false};
        std::thread driver([&] {
            bOk = XdoTool(input);
            bSent = true;
        });
        const bool bDone = Pump([&] { return bSent && done(); }, ms);
        driver.join();
        return bOk && bDone;
    }
    static std::string Html(const wxColour& colour) {
        return colour.GetAsString(wxC2S_HTML_SYNTAX).utf8_string();
    }
};

} // namespace

// Selecting a cached folder of 10,000 drawings: the pane shows its first rows under the report
// view's headers after a handful of turns of the event loop (before, one turn per drawing at
// least), and at no turn does it show a row of the folder left.
TEST_F(BlockListGuiTest, ALargeCachedFolderIsShownWithItsHeadersAtOnceAndNoOtherFoldersRows) {
    constexpr int kDrawings = 10000;
    Directory* small = AddSamples(3);
    auto& dir = folders.emplace_back();
    const fs::path first = dir.file("part-0.dwg");
    fs::copy_file(kSamples + "/bolt-m10.dwg", first);
    for (int i = 1; i < kDrawings; ++i)
        fs::create_hard_link(first, dir.file("part-" + std::to_string(i) + ".dwg"));
    auto pLarge = std::make_unique<Directory>();
    pLarge->m_strPath = dir.path().string();
    pLarge->m_strDescription = "Large";
    pLarge->m_nView = 3;
    // Its Blocks as the cache brings them back: confirmed by their files' status, not read.
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        auto block = std::make_unique<Block>();
        block->m_strName = entry.path().stem().string();
        ASSERT_TRUE(win::GetStatus(entry.path().string(), block->m_statusCached));
        block->m_status = block->m_statusCached;
        block->m_bCached = 1;
        block->m_nType = 15;
        pLarge->m_blocks.push_back(std::move(block));
    }
    g_directories->push_back(std::move(pLarge));
    Directory* large = g_directories->back().get();
    g_pCurrentDirectory = small;
    RunDialog([&](CLibraryDlg& dlg) {
        ASSERT_TRUE(WaitLoaded(dlg, small));
        ASSERT_TRUE(Pump([&] {
            std::lock_guard guard(g_loadLock);
            return large->m_bScanned && g_loadQueue->empty();
        }));
        std::unordered_set<const Block*> smallBlocks;
        for (const auto& block : small->m_blocks)
            smallBlocks.insert(block.get());
        CBlockListCtrl* list = dlg.BlockList();
        int nTurns = 0, nForeign = 0;
        auto shown = [&] {
            ++nTurns;
            for (long i = 0; i < list->GetItemCount(); ++i)
                nForeign += smallBlocks.count(list->GetBlock(i)) != 0;
            return list->IsShownOnScreen() && list->GetItemCount() == kDrawings &&
                   list->GetBlock(0) && list->GetBlock(kDrawings - 1) &&
                   list->GetHeader()->IsShown() &&
                   dlg.Panes().ShowsAllOf(*large);
        };
        dlg.Directories().SelectRow(large->m_nItem);
        ASSERT_TRUE(Pump(shown, 60000));
        EXPECT_LT(nTurns, 100) << "turns of the loop until the folder was shown";
        EXPECT_EQ(nForeign, 0) << "rows of the folder left, shown after the selection";
        EXPECT_EQ(list->GetHeader()->GetColumnCount(), 6u);
        EXPECT_GT(list->GetHeader()->GetSize().y, 0);
        const wxRect row = Rect(dlg, 0, wxLIST_RECT_BOUNDS);
        EXPECT_TRUE(wxRect(list->GetItemsWindow()->GetClientSize()).Contains(row.GetTopLeft()));
        // Painting a screenful made only a screenful of pictures for the toolkit.
        list->GetItemsWindow()->Update();
        EXPECT_LE(dlg.Panes().KeptPictures(), CLibraryPanes::kKeptPictures);
        // The end of the folder is one key away.
        Key(dlg, WXK_END);
        EXPECT_EQ(list->GetSelectedRow(), kDrawings - 1);
        const wxRect last = Rect(dlg, kDrawings - 1, wxLIST_RECT_BOUNDS);
        EXPECT_TRUE(wxRect(list->GetItemsWindow()->GetClientSize()).Contains(last.GetTopLeft()));
    });
}

// Each view: Home, End and the arrow and page keys move the selection along the view's flow
// and keep it in sight, the selection reaches Item Properties and the menu, a sort from the
// menu keeps the selected block selected.
TEST_F(BlockListGuiTest, KeysMenusAndSortingWorkInEachView) {
    // More than the list view's columns hold, so that it scrolls sideways.
    Directory* d = AddSamples(80);
    d->m_nSortKey = kSortName;
    RunDialog([&](CLibraryDlg& dlg) {
        ASSERT_TRUE(WaitLoaded(dlg, d));
        CBlockListCtrl* list = dlg.BlockList();
        const long n = list->GetItemCount();
        ASSERT_EQ(n, 80);
        auto* props = Control<wxStaticText>(dlg, IDC_ITEM_PROPS);
        for (int view : {0, 1, 2, 3}) {
            SCOPED_TRACE(view);
            dlg.Blocks().SetView(view);
            PumpFor(100);
            const CBlockListCtrl::Geometry g = list->CurrentGeometry();
            const bool bAcross = view <= 1; // icons flow across, then down
            const long along = 1, across = view == 3 ? 1 : g.perLine;
            const wxRect client(list->GetItemsWindow()->GetClientSize());
            auto inSight = [&](long nRow) {
                wxRect rect;
                list->GetItemRect(nRow, rect, wxLIST_RECT_BOUNDS);
                return client.Contains(rect.GetTopLeft()) && client.Contains(rect.GetBottomRight());
            };
            struct Step {
                int key;
                long expected;
            };
            const long nextLine = std::min(n - 1, across);
            const std::vector<Step> steps = {
                {WXK_HOME, 0},
                {bAcross ? WXK_RIGHT : WXK_DOWN, along},
                {bAcross ? WXK_LEFT : WXK_UP, 0},
                {bAcross ? WXK_DOWN : (view == 2 ? WXK_RIGHT : WXK_DOWN), view == 3 ? 1 : nextLine},
                {WXK_END, n - 1},
                {bAcross ? WXK_RIGHT : WXK_DOWN, n - 1},
                {WXK_HOME, 0},
                {WXK_UP, 0},
            };
            for (const Step& step : steps) {
                Key(dlg, step.key);
                EXPECT_EQ(list->GetSelectedRow(), step.expected) << "key " << step.key;
                EXPECT_EQ(list->GetFocusedRow(), step.expected);
                EXPECT_TRUE(inSight(step.expected)) << "key " << step.key;
            }
            wxWindow* items = list->GetItemsWindow();
            if (view == 2) {
                ASSERT_GT(items->GetVirtualSize().x, items->GetClientSize().x);
                // The list scrolls sideways: the wheel turned towards the user moves it on.
                const int nStart = items->GetScrollPos(wxHORIZONTAL);
                wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
                wheel.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
                wheel.m_wheelDelta = 120;
                wheel.m_wheelRotation = -120;
                wheel.SetEventObject(items);
                items->GetEventHandler()->ProcessEvent(wheel);
                EXPECT_EQ(items->GetScrollPos(wxHORIZONTAL), nStart + 1);
                wheel.m_wheelRotation = 120;
                items->GetEventHandler()->ProcessEvent(wheel);
                EXPECT_EQ(items->GetScrollPos(wxHORIZONTAL), nStart);
            }
            // A page down and back up again.
            Key(dlg, WXK_PAGEDOWN);
            const long page = list->GetSelectedRow();
            EXPECT_GT(page, 0);
            EXPECT_TRUE(inSight(page));
            Key(dlg, WXK_PAGEUP);
            EXPECT_EQ(list->GetSelectedRow(), 0);

            Key(dlg, bAcross ? WXK_RIGHT : WXK_DOWN);
            Block* selected = list->GetBlock(1);
            ASSERT_TRUE(selected);
            EXPECT_NE(props->GetLabel().utf8_string().find("Block: " + selected->m_strName),
                      std::string::npos);
            std::unique_ptr<wxMenu> menu(dlg.Blocks().BuildMenu());
            ASSERT_TRUE(menu);
            EXPECT_NE(menu->FindItem(wxString::FromUTF8("Insert " + selected->m_strName)),
                      wxNOT_FOUND);
            // The same sort entry twice: descending, then ascending again; the selection
            // follows its block.
            const int nByName = menu->FindItem("Filename");
            ASSERT_NE(nByName, wxNOT_FOUND);
            dlg.Blocks().RunMenuChoice(nByName);
            EXPECT_EQ(list->GetBlock(0)->m_strName, "part-179");
            EXPECT_EQ(list->GetBlock(list->GetSelectedRow()), selected);
            dlg.Blocks().RunMenuChoice(nByName);
            EXPECT_EQ(list->GetBlock(0)->m_strName, "part-100");
            EXPECT_EQ(list->GetSelectedRow(), 1);
        }
    });
}

// Large icons at 142 across and 120 down, labels centred under their pictures, a long name cut
// rather than widening its cell; small icons and list with the label beside the picture.
TEST_F(BlockListGuiTest, IconViewsSpaceTheirCellsAndCentreTheLabels) {
    const std::string longName = "b-window-casement-double-with-transom-and-sill";
    Directory* d = AddSamples({{"a-bolt", "bolt-m10"},
                               {longName, "window-600"},
                               {"c", "door-900"},
                               {"d-light", "el-light"},
                               {"e", "bolt-m10"},
                               {"f", "bolt-m10"},
                               {"g", "bolt-m10"},
                               {"h", "bolt-m10"}});
    d->m_nSortKey = kSortName;
    RunDialog([&](CLibraryDlg& dlg) {
        ASSERT_TRUE(WaitLoaded(dlg, d));
        CBlockListCtrl* list = dlg.BlockList();
        dlg.Blocks().SetView(0);
        PumpFor(100);
        const CBlockListCtrl::Geometry g = list->CurrentGeometry();
        ASSERT_GE(g.perLine, 2);
        ASSERT_LT(g.perLine, 8) << "the test wants a second line";
        const wxRect first = Rect(dlg, 0, wxLIST_RECT_BOUNDS);
        EXPECT_EQ(Rect(dlg, 1, wxLIST_RECT_BOUNDS).x - first.x, 142);
        EXPECT_EQ(Rect(dlg, g.perLine, wxLIST_RECT_BOUNDS).y - first.y, 120);
        EXPECT_EQ(Rect(dlg, g.perLine, wxLIST_RECT_BOUNDS).x, first.x);
        const long nLong = RowOf(dlg, longName);
        ASSERT_EQ(nLong, 1);
        for (long i = 0; i < list->GetItemCount(); ++i) {
            SCOPED_TRACE(i);
            const wxRect cell = Rect(dlg, i, wxLIST_RECT_BOUNDS);
            const wxRect picture = Rect(dlg, i, wxLIST_RECT_ICON);
            const wxRect label = Rect(dlg, i, wxLIST_RECT_LABEL);
            EXPECT_EQ(cell.GetSize(), wxSize(142, 120));
            EXPECT_EQ(picture.GetSize(), wxSize(130, 96));
            EXPECT_TRUE(cell.Contains(picture) && cell.Contains(label));
            EXPECT_NEAR(label.x + label.width / 2.0, picture.x + picture.width / 2.0, 1.0);
            EXPECT_NEAR(picture.x + picture.width / 2.0, cell.x + cell.width / 2.0, 1.0);
            EXPECT_GE(label.y, picture.GetBottom());
            EXPECT_LE(label.y - picture.GetBottom(), 6) << "the label sits under its picture";
        }
        EXPECT_LT(Rect(dlg, nLong, wxLIST_RECT_LABEL).width,
                  list->GetTextExtent(longName).x) << "the long name is cut";
        if (g.perLine > nLong + 1) {
            // Cut, not drawn on across the next cell: beside its label, up to the next one,
            // the background only.
            const wxImage shot = Shot(dlg);
            const wxRect label = Rect(dlg, nLong, wxLIST_RECT_LABEL);
            const wxRect next = Rect(dlg, nLong + 1, wxLIST_RECT_LABEL);
            const std::string background = Html(list->GetItemsWindow()->GetBackgroundColour());
            int nInk = 0;
            for (int x = label.GetRight() + 1; x < next.x; ++x)
                for (int y = label.y; y <= label.GetBottom(); ++y)
                    nInk += PixelAt(shot, wxPoint(x, y)) != background;
            EXPECT_EQ(nInk, 0) << "the long name ends within its cell";
        }

        for (int view : {1, 2}) {
            SCOPED_TRACE(view);
            dlg.Blocks().SetView(view);
            PumpFor(100);
            const wxRect a = Rect(dlg, 0, wxLIST_RECT_BOUNDS), b = Rect(dlg, 1, wxLIST_RECT_BOUNDS);
            if (view == 1) {
                EXPECT_EQ(b.x - a.x, CBlockListCtrl::kSmallCellWidth);
                EXPECT_EQ(b.y, a.y);
            } else {
                EXPECT_EQ(b.y - a.y, a.height) << "the list flows down";
                EXPECT_EQ(b.x, a.x);
            }
            for (long i = 0; i < list->GetItemCount(); ++i) {
                const wxRect cell = Rect(dlg, i, wxLIST_RECT_BOUNDS);
                const wxRect picture = Rect(dlg, i, wxLIST_RECT_ICON);
                const wxRect label = Rect(dlg, i, wxLIST_RECT_LABEL);
                EXPECT_EQ(cell.width, CBlockListCtrl::kSmallCellWidth);
                EXPECT_EQ(picture.GetSize(), wxSize(66, 49));
                EXPECT_TRUE(cell.Contains(picture) && cell.Contains(label)) << i;
                EXPECT_GT(label.x, picture.GetRight());
                EXPECT_NEAR(label.y + label.height / 2.0, picture.y + picture.height / 2.0, 1.0);
            }
        }
    });
}

// A selected item is highlighted as a whole, around its picture and under its label; the
// items beside it are not.
TEST_F(BlockListGuiTest, TheSelectedItemIsHighlightedAsAWhole) {
    Directory* d = AddSamples(4);
    d->m_nSortKey = kSortName;
    RunDialog([&](CLibraryDlg& dlg) {
        ASSERT_TRUE(WaitLoaded(dlg, d));
        CBlockListCtrl* list = dlg.BlockList();
        for (int view : {0, 1, 3}) {
            SCOPED_TRACE(view);
            dlg.Blocks().SetView(view);
            list->GetItemsWindow()->SetFocus();
            SelectRow(list, 1);
            const wxImage shot = Shot(dlg);
            const std::string highlight = Html(wxSystemSettings::GetColour(
                list->GetItemsWindow()->HasFocus() ? wxSYS_COLOUR_HIGHLIGHT
                                                   : wxSYS_COLOUR_BTNSHADOW));
            const std::string background = Html(list->GetItemsWindow()->GetBackgroundColour());
            ASSERT_NE(highlight, background);
            // Points of each cell outside its picture and its label: beside the picture, in
            // the cell's corners, and (large icons) under the label.
            auto points = [&](long nRow) {
                const wxRect cell = Rect(dlg, nRow, wxLIST_RECT_BOUNDS);
                const wxRect picture = Rect(dlg, nRow, wxLIST_RECT_ICON);
                std::vector<wxPoint> found = {
                    {cell.x + 3, cell.y + 3},
                    {std::min(cell.GetRight(), shot.GetWidth() - 1) - 3, cell.GetBottom() - 3},
                    {(cell.x + picture.x + 1) / 2, picture.y + picture.height / 2},
                };
                if (view == 0)
                    found.push_back({cell.x + cell.width / 2, cell.GetBottom() - 2});
                return found;
            };
            for (const wxPoint& point : points(1))
                EXPECT_EQ(PixelAt(shot, point), highlight) << point.x << "," << point.y;
            for (long other : {0L, 2L})
                for (const wxPoint& point : points(other))
                    EXPECT_EQ(PixelAt(shot, point), background) << other << ": " << point.x << ","
                                                           << point.y;
        }
    });
}

// Real clicks and keys through the X server, under a window manager: a click selects and
// takes the focus, the arrows and Home and End reach the list (the dialog keeps none of them
// for moving between its controls), a right click on an item opens the menu for it, a click
// on a column's header sorts, and a double click inserts.
TEST_F(BlockListGuiTest, RealClicksAndKeysReachTheList) {
    Directory* d = AddSamples(12);
    d->m_nSortKey = kSortName;
    RunDialog([&](CLibraryDlg& dlg) {
        dlg.Raise();
        ASSERT_TRUE(Pump([&] { return dlg.IsShown() && dlg.IsActive(); }, 5000));
        ASSERT_TRUE(WaitLoaded(dlg, d));
        CBlockListCtrl* list = dlg.BlockList();
        wxWindow* items = list->GetItemsWindow();
        dlg.Blocks().SetView(0);
        PumpFor(200);
        auto middle = [&](long nRow) {
            const wxRect rect = Rect(dlg, nRow, wxLIST_RECT_ICON);
            return items->ClientToScreen(rect.GetPosition() +
                                         wxPoint(rect.width / 2, rect.height / 2));
        };
        ASSERT_TRUE(Drive(At(middle(2)) + " click 1", [&] { return list->GetSelectedRow() == 2; }));
        EXPECT_EQ(wxWindow::FindFocus(), items);
        const long perLine = list->CurrentGeometry().perLine;
        EXPECT_TRUE(Drive("key Right", [&] { return list->GetSelectedRow() == 3; }));
        EXPECT_TRUE(Drive("key Down", [&] { return list->GetSelectedRow() == std::min(11L, 3 + perLine); }));
        EXPECT_TRUE(Drive("key Home", [&] { return list->GetSelectedRow() == 0; }));
        EXPECT_TRUE(Drive("key End", [&] { return list->GetSelectedRow() == 11; }));
        EXPECT_EQ(wxWindow::FindFocus(), items);

        // The menu of the item right-clicked names it.
        std::atomic<int> nOpened{0};
        wxString firstEntry;
        dlg.Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
            if (event.GetMenu() && event.GetMenu()->GetMenuItemCount() > 0 && nOpened++ == 0)
                firstEntry = event.GetMenu()->FindItemByPosition(0)->GetItemLabelText();
            event.Skip();
        });
        std::atomic<bool> bDriven{false};
        std::thread driver([&] {
            XdoTool(At(middle(5)) + " click 3");
            WaitFor([&] { return nOpened > 0; }, 5000);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            XdoTool("key Escape");
            bDriven = true;
        });
        Pump([&] { return bDriven.load(); }, 15000);
        driver.join();
        PumpFor(100);
        EXPECT_EQ(list->GetSelectedRow(), 5);
        EXPECT_EQ(firstEntry.utf8_string(), "Insert " + list->GetBlock(5)->m_strName);
        EXPECT_TRUE(g_bCloseArmed.load()) << "the Escape was the menu's";

        // The report view's header: a click on "Size" sorts by size.
        dlg.Blocks().SetView(3);
        PumpFor(200);
        wxHeaderCtrl* header = list->GetHeader();
        int x = 0;
        for (int c = 0; c < kColSize; ++c)
            x += list->GetColumnWidth(c);
        const wxPoint size = header->ClientToScreen(
            wxPoint(x + list->GetColumnWidth(kColSize) / 2, header->GetSize().y / 2));
        EXPECT_TRUE(Drive(At(size) + " click 1", [&] { return d->m_nSortKey == kSortSize; }));

        // A double click on a row inserts its block.
        const std::string name = list->GetBlock(4)->m_strName;
        const wxRect row = Rect(dlg, 4, wxLIST_RECT_BOUNDS);
        EXPECT_TRUE(Drive(At(items->ClientToScreen(row.GetPosition() + wxPoint(20, row.height / 2))) +
                              " click --repeat 2 --delay 80 1",
                          [] { return !g_bCloseArmed.load(); }));
        inserted = name;
    });
    EXPECT_NE(output.find(kInsertNote), std::string::npos) << output;
    EXPECT_NE(output.find(inserted + ".dwg"), std::string::npos) << output;
    cad::PressEscape();
    cad::ProcessInput();
}
