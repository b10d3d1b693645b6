// The real worker filling real wx list controls in a window on the X server.
#include "src/ui/BlockListCtrl.h"
#include "src/ui/LibraryPanes.h"
#include "tests/loader/LoaderFixture.h"

#include "platform/win/ImageList.h"
#include "tests/support/Drawings.h"
#include "tests/support/WxTest.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>

#include <cstdio>
#include <set>

using namespace loadertest;

namespace {

// Set by CloseBrowser as its last step and polled by the test through Pump. It is atomic because
// the closing hook hands its pane work to the UI thread and may itself run on another one.
std::atomic<bool> s_bClosed{false};
// Hand-overs run on the UI thread so far.
int s_nHandOversRun = 0;

// The real panes, noting in which hand-over each item got its Block.
class WatchedPanes : public CLibraryPanes {
public:
    using CLibraryPanes::CLibraryPanes;
    // Counts calls after the base class has stored the Block. The set takes the number of the
    // running hand-over, so three items filled in one hand-over leave nFilled at 3 and filledIn
    // with a single entry.
    void SetBlockItemData(int nItem, Block* pBlock) override {
        CLibraryPanes::SetBlockItemData(nItem, pBlock);
        ++nFilled;
        filledIn.insert(s_nHandOversRun);
    }
    int nFilled = 0;
    std::set<int> filledIn;
};
// CloseBrowser is a plain function without access to the fixture, so SetUp leaves the panes here.
// The fixture's unique_ptr remains the owner.
WatchedPanes* s_pPanes = nullptr;

// The browser's close as far as the panes go: after the worker has ended, the block pane is
// emptied on the UI thread.
void CloseBrowser() {
    EXPECT_TRUE(win::RunOnUiThread([] {
        g_bDialogOpen = false;
        s_pPanes->DeleteAllBlockItems();
        s_pPanes->SetBlockView(3);
    }));
    // Comes after the hand-over, so that a test seeing the flag can go on to check the emptied
    // pane.
    s_bClosed = true;
}

class PanesGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ConstructLibraryGlobals();
        ConstructLoaderGlobals();
        // Parent of the three list controls: wx deletes them along with the frame, which is why
        // the fixture holds plain pointers and frees none of them.
        frame = new wxFrame(nullptr, wxID_ANY, "loader", wxDefaultPosition, wxSize(900, 600));
        directories = new wxListCtrl(frame, wxID_ANY, wxPoint(0, 0), wxSize(200, 600),
                                     wxLC_REPORT | wxLC_SINGLE_SEL);
        directories->InsertColumn(0, "Library");
        directories->InsertColumn(1, "Count", wxLIST_FORMAT_RIGHT);
        directories->InsertColumn(2, "Status", wxLIST_FORMAT_RIGHT);
        blocks = new CBlockListCtrl(frame, wxID_ANY, wxPoint(200, 0), wxSize(700, 600));
        int nColumn = 0;
        for (const char* title : {"Block", "Rel", "Description", "Size", "Created", "Modified"})
            blocks->InsertColumn(nColumn++, title, 80);
        // Covers the same rectangle as the block pane, so only one of the two should be visible at
        // a time. It starts hidden.
        placeholder = new wxListCtrl(frame, wxID_ANY, wxPoint(200, 0), wxSize(700, 600), wxLC_ICON);
        placeholder->Hide();
        panes = std::make_unique<WatchedPanes>(blocks, placeholder, directories);
        s_pPanes = panes.get();
        frame->Show();
        win::MarkUiThread();
        // Hand-overs are queued with CallAfter and run only while events are pumped. The counter
        // goes up before fn runs, so all items filled by one fn are recorded under the same
        // number.
        win::SetUiDispatcher([](std::function<void()> fn) {
            wxTheApp->CallAfter([fn = std::move(fn)] {
                ++s_nHandOversRun;
                fn();
            });
        });
        SetLibraryPanes(panes.get());
        g_bDialogOpen = true;
        s_bClosed = false;
    }
    // The worker has to end before anything it uses is taken down. Events are pumped while it
    // stops, because hand-overs it still has under way need this thread to run them.
    void TearDown() override {
        if (IsLoaderRunning()) {
            RequestLoaderStop();
            Pump([] { return !IsLoaderRunning(); });
        }
        WaitForLoaderEnd();
        g_bDialogOpen = false;
        SetLibraryPanes(nullptr);
        SetLoaderClosingHook(nullptr);
        win::SetUiDispatcher(nullptr);
        g_pCurrentDirectory = nullptr;
        panes.reset();
        // Destroy only schedules a top-level window for deletion. Processing the pending events
        // carries that out before the globals go.
        frame->Destroy();
        wxTheApp->ProcessPendingEvents();
        DestroyLoaderGlobals();
        DestroyLibraryGlobals();
    }

    static bool Pump(const std::function<bool()>& done) {
        return ptest::PumpUntil(done, std::chrono::seconds(30));
    }

    // Copies the drawings into a fresh temporary folder and links Directory and list row both
    // ways: m_nItem holds the row, the row's item data the Directory. Rows are appended, so the
    // first folder gets row 0 and the second row 1. The returned reference stays valid when
    // g_directories grows, as the Directory lives on the heap.
    Directory& AddDirectory(const std::vector<std::pair<std::string, const char*>>& files) {
        folders.emplace_back();
        for (const auto& [name, real] : files)
            CopyDrawing(real, folders.back().file(name));
        auto directory = std::make_unique<Directory>();
        directory->m_strPath = folders.back().path().string();
        directory->m_strDescription = "Folder " + std::to_string(folders.size());
        Directory& ref = *directory;
        g_directories->push_back(std::move(directory));
        ref.m_nItem =
            int(directories->InsertItem(directories->GetItemCount(), ref.m_strDescription));
        directories->SetItemPtrData(ref.m_nItem, reinterpret_cast<wxUIntPtr>(&ref));
        return ref;
    }

    wxString Cell(wxListCtrl* list, int nItem, int nColumn) {
        return list->GetItemText(nItem, nColumn);
    }
    wxString Cell(CBlockListCtrl* list, int nItem, int nColumn) {
        return list->GetItemText(nItem, nColumn);
    }

    // A deque adds elements at the end without moving the existing ones.
    std::deque<fixtures::TempDir> folders;
    wxFrame* frame = nullptr;
    wxListCtrl* directories = nullptr;
    CBlockListCtrl* blocks = nullptr;
    wxListCtrl* placeholder = nullptr;
    std::unique_ptr<WatchedPanes> panes;
};

} // namespace

TEST_F(PanesGuiTest, TheWorkerFillsTheListControlsAndKeepsThePicturesInStep) {
    PT_NEED_REAL_DRAWINGS();
    Directory& a = AddDirectory({{"door.dwg", kR14}, {"plan.dwg", kR11}, {"wall.dwg", kR14}});
    Directory& b = AddDirectory({{"site.dwg", kR10}, {"gate.dwg", kR14}});
    a.m_nView = 3;
    a.m_nSortKey = 1; // by name
    // Counted in the sorted order door, plan, wall, so this is "plan", whose selected state is
    // checked below.
    a.m_nSelected = 1;
    // Set before the worker starts, so that the first folder fills the block pane and the second
    // is only scanned in the background.
    g_pCurrentDirectory = &a;
    StartLoader();
    // The scanned flags alone do not show that the list control has caught up, so the wait also
    // covers the status cell of row 1, the second folder.
    ASSERT_TRUE(Pump(
        [&] { return a.m_bScanned && b.m_bScanned && Cell(directories, 1, kColStatus).empty(); }));

    // Sorted by name, in the report view, with every column and the remembered selection.
    ASSERT_EQ(blocks->GetItemCount(), 3);
    EXPECT_EQ(blocks->GetView(), CBlockListCtrl::kReport);
    EXPECT_EQ(Cell(blocks, 0, 0), "door");
    EXPECT_EQ(Cell(blocks, 1, 0), "plan");
    EXPECT_EQ(Cell(blocks, 2, 0), "wall");
    EXPECT_EQ(Cell(blocks, 0, kColRel), "R14");
    EXPECT_EQ(Cell(blocks, 1, kColRel), "R11/12");
    EXPECT_EQ(blocks->GetItemState(1, wxLIST_STATE_SELECTED), wxLIST_STATE_SELECTED);
    EXPECT_TRUE(blocks->IsShown());
    EXPECT_FALSE(placeholder->IsShown());
    // Five drawings are scanned in all; a count of 3 shows that the background folder's two never
    // reached the pane.
    EXPECT_EQ(panes->nFilled, 3);
    EXPECT_EQ(panes->filledIn.size(), 1u) << "the folder's items filled in one hand-over";
    EXPECT_EQ(Cell(directories, 0, kColCount), "3");
    EXPECT_EQ(Cell(directories, 0, kColStatus), "");
    EXPECT_EQ(Cell(directories, 1, kColStatus), "") << "the background folder's state";

    // Every item's picture is the Directory's own, copied pixel for pixel, in both sizes.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        auto* block = blocks->GetBlock(i);
        ASSERT_TRUE(block);
        EXPECT_EQ(Cell(blocks, i, kColSize), std::to_string(block->m_status.m_size));
        EXPECT_EQ(blocks->GetItemImage(i), block->m_nImage);
        // Type 15 is the one shown as R14, so pictures are compared for door and wall, while plan
        // is skipped.
        if (block->m_nType != 15)
            continue;
        ASSERT_GT(block->m_nImage, 0);
        for (bool bLarge : {false, true}) {
            const CImageList& list = bLarge ? a.m_imlLarge : a.m_imlSmall;
            std::vector<uint32_t> pixels;
            ASSERT_TRUE(list.GetPixels(block->m_nImage, pixels));
            const wxBitmap* picture = panes->Picture(block->m_nImage, bLarge);
            ASSERT_TRUE(picture);
            const wxImage shown = picture->ConvertToImage();
            ASSERT_EQ(shown.GetWidth() * shown.GetHeight(), int(pixels.size()));
            int nDiffer = 0;
            for (int y = 0; y < shown.GetHeight(); ++y)
                for (int x = 0; x < shown.GetWidth(); ++x) {
                    // Pixels are stored row by row without padding: in a picture 32 wide, x = 5, y
                    // = 2 is element 69.
                    const uint32_t p = pixels[std::size_t(y * shown.GetWidth() + x)];
                    // Red sits in bits 16 to 23 and blue in the lowest eight, so 0x00FF8040 must
                    // show red 0xFF and blue 0x40. Swapped channels would be noticed. A pixel adds
                    // at most 1.
                    nDiffer += shown.GetRed(x, y) != uint8_t(p >> 16) ||
                               shown.GetBlue(x, y) != uint8_t(p);
                }
            EXPECT_EQ(nDiffer, 0);
        }
    }
    // Valid indices end at the count minus one, so the count itself is the first without a
    // picture.
    EXPECT_EQ(panes->Picture(a.m_imlSmall.GetImageCount(), false), nullptr) << "past the list";

    // Selecting the other folder: the worker fills the pane with it, in its view.
    b.m_nView = 0;
    g_pCurrentDirectory = &b;
    QueueDirectoryFirst(&b);
    // Items can exist before they have their Blocks, so the count alone is not enough: the last
    // item must have its Block, and view 0, the large icons, must be on screen.
    ASSERT_TRUE(Pump([&] {
        return blocks->GetItemCount() == 2 && blocks->GetBlock(1) != nullptr &&
               blocks->GetView() == CBlockListCtrl::kLargeIcons && blocks->IsShown();
    })) << blocks->GetItemCount()
        << " items, view " << blocks->GetView() << ", shown " << blocks->IsShown();
    EXPECT_TRUE(panes->ShowsBlocksOf(b));

    // Closing: the close completes after the worker has ended, with the panes emptied.
    SetLoaderClosingHook(&CloseBrowser);
    RequestLoaderStop();
    ASSERT_TRUE(Pump([] { return s_bClosed.load(); }));
    EXPECT_FALSE(IsLoaderRunning());
    EXPECT_EQ(blocks->GetItemCount(), 0);
    // The pane was in large icons before, so the report view shows that the hook's SetBlockView
    // call took effect.
    EXPECT_EQ(blocks->GetView(), CBlockListCtrl::kReport);
}
