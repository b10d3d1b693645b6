// The block pane's pictures as its list paints them, in a window on the X server: every
// picture in sight is made for the toolkit once however many cells the window shows, and a
// row's change repaints that row alone.
#include "src/library/Block.h"
#include "src/library/Directory.h"
#include "src/library/PictureSizes.h"
#include "src/ui/BlockListCtrl.h"
#include "src/ui/LibraryPanes.h"
#include "tests/support/WxTest.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/listctrl.h>

#include <memory>
#include <vector>

namespace {

// A list and its panes filling a window as large as the screen, over a folder of kRows
// Blocks, each with pictures of its own in the folder's lists.
class BlockPicturesGuiTest : public ::testing::Test {
protected:
    static constexpr int kRows = 600;

    void SetUp() override {
        directory.m_bLargeImages = true;
        directory.CreateImageLists();
        const win::Bitmap large = MakePlaceholderBitmap(kLargePictureWidth, kLargePictureHeight);
        const win::Bitmap small = MakePlaceholderBitmap(kSmallPictureWidth, kSmallPictureHeight);
        for (int i = 0; i < kRows; ++i) {
            auto block = std::make_unique<Block>();
            block->m_strName = "part-" + std::to_string(i);
            directory.m_imlLarge.Add(large);
            block->m_nImage = directory.m_imlSmall.Add(small);
            blocks.push_back(std::move(block));
        }
        const wxSize screen = wxGetDisplaySize();
        frame = new wxFrame(nullptr, wxID_ANY, "pictures", wxPoint(0, 0), screen,
                            wxBORDER_NONE);
        list = new CBlockListCtrl(frame, wxID_ANY, wxPoint(0, 0), screen);
        placeholder = new wxListCtrl(frame, wxID_ANY, wxPoint(0, 0), wxSize(10, 10), wxLC_ICON);
        placeholder->Hide();
        folders = new wxListCtrl(frame, wxID_ANY, wxPoint(0, 0), wxSize(10, 10), wxLC_REPORT);
        folders->Hide();
        panes = std::make_unique<CLibraryPanes>(list, placeholder, folders);
        panes->SetBlockImageLists(directory);
        for (int i = 0; i < kRows; ++i)
            panes->FillBlockItem(panes->InsertBlockItem(i, ""), *blocks[std::size_t(i)]);
        frame->Show();
    }
    void TearDown() override {
        panes.reset();
        frame->Destroy();
        ptest::PumpFor(std::chrono::milliseconds(50));
    }

    // Shows the view and waits until its first screenful has been painted.
    void ShowView(int nView) {
        panes->SetBlockView(nView);
        ASSERT_TRUE(ptest::PumpUntil([&] { return panes->MadePictures() > 0; }));
        ptest::PumpFor(std::chrono::milliseconds(100));
    }
    void PaintAgain() {
        list->RefreshRows();
        list->GetItemsWindow()->Update();
        ptest::PumpFor(std::chrono::milliseconds(100));
    }

    Directory directory;
    std::vector<std::unique_ptr<Block>> blocks;
    wxFrame* frame = nullptr;
    CBlockListCtrl* list = nullptr;
    wxListCtrl* placeholder = nullptr;
    wxListCtrl* folders = nullptr;
    std::unique_ptr<CLibraryPanes> panes;
};

// The small icons on the whole screen show more cells than the pane keeps for a dialog of the
// usual size: a second paint finds every picture of the first one, in both icon views.
TEST_F(BlockPicturesGuiTest, EveryPictureInSightIsMadeOnceAcrossTwoPaints) {
    for (int nView : {CBlockListCtrl::kSmallIcons, CBlockListCtrl::kLargeIcons}) {
        SCOPED_TRACE(nView);
        panes->RedrawBlockImages(directory); // forgets the pictures made so far
        const std::size_t before = panes->MadePictures();
        ShowView(nView);
        const std::size_t first = panes->MadePictures() - before;
        PaintAgain();
        EXPECT_EQ(panes->MadePictures() - before, first);
        EXPECT_EQ(panes->KeptPictures(), first);
        EXPECT_LE(panes->KeptPictures(), panes->KeptPicturesLimit());
        if (nView == CBlockListCtrl::kSmallIcons) {
            EXPECT_GT(first, CLibraryPanes::kKeptPictures);
        }
    }
    // Bounded by what the window shows: a screenful scrolled on makes a screenful more, and
    // the pane keeps no more than its limit.
    const std::size_t before = panes->MadePictures();
    list->EnsureVisible(kRows - 1);
    list->GetItemsWindow()->Update();
    ptest::PumpFor(std::chrono::milliseconds(100));
    EXPECT_GT(panes->MadePictures(), before);
    EXPECT_LE(panes->KeptPictures(), panes->KeptPicturesLimit());
    EXPECT_LE(panes->KeptPicturesLimit(),
              std::max<std::size_t>(CLibraryPanes::kKeptPictures, 2 * list->CellsInSight()));
}

// A row whose picture or texts changed (as each read hands its drawing over) is painted alone:
// the list asks for the pictures of that row only.
TEST_F(BlockPicturesGuiTest, ARowsChangeRepaintsThatRowAlone) {
    ShowView(CBlockListCtrl::kSmallIcons);
    int nAsked = 0;
    list->SetPictureSource([&](int nImage, bool bLarge) {
        ++nAsked;
        return panes->Picture(nImage, bLarge);
    });
    PaintAgain();
    const int nWhole = nAsked;
    EXPECT_GT(nWhole, 50);
    nAsked = 0;
    list->RefreshItem(7);
    list->GetItemsWindow()->Update();
    ptest::PumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(nAsked, 1);
    list->SetPictureSource([this](int nImage, bool bLarge) {
        return panes->Picture(nImage, bLarge);
    });
}

} // namespace
