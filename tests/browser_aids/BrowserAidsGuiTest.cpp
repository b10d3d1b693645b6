// The browser's aids on the X server, with real X input where the gesture is the point: the
// enlarged preview on an Alt-click, the block pane's tool tips, the preferences and the help.
#include "platform/cad/Host.h"
#include "platform/win/Raster.h"
#include "platform/win/UiThread.h"
#include "platform/win/Window.h"
#include "src/drawing/Thumbnails.h"
#include "src/host/HostGlobals.h"
#include "src/insert/Insert.h"
#include "src/library/Block.h"
#include "src/library/Directory.h"
#include "src/loader/Loader.h"
#include "src/module/ModuleGlobals.h"
#include "src/settings/Settings.h"
#include "src/ui/BlockPane.h"
#include "src/ui/BlockToolTips.h"
#include "src/ui/Help.h"
#include "src/ui/LibraryDlg.h"
#include "src/ui/Preferences.h"
#include "src/ui/QuickPic.h"
#include "tests/ui/BrowserFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/WxTest.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpdlg.h>
#include <wx/html/helpwnd.h>
#include <wx/html/htmlwin.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/tooltip.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string kSamples = PT_BINARY_DIR "/samples";

bool XdoTool(const std::string& args) {
    return std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()) == 0;
}

std::string At(const wxPoint& screen) {
    return "mousemove --sync " + std::to_string(screen.x) + " " + std::to_string(screen.y);
}

void InNextModal(std::function<void(wxDialog&)> fn) {
    wxTheApp->CallAfter([fn] {
        ptest::PumpFor(100ms);
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = ptest::WxCast<wxDialog>(w); d && d->IsModal() &&
                                                      d != CLibraryDlg::GetOpen()) {
                fn(*d);
                return;
            }
        ADD_FAILURE() << "no modal dialog";
    });
}

// The popup still in its modal loop (a closed one may stay shown until the loop returns).
CQuickPicWnd* OpenQuickPic() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* p = dynamic_cast<CQuickPicWnd*>(w); p && p->IsShown() && p->IsModal())
            return p;
    return nullptr;
}

bool HoldsMouse(CQuickPicWnd* popup) {
    return !popup->GetChildren().empty() && popup->GetChildren().front()->HasCapture();
}

// A popup still open long after the test's own press was sent is closed, and the test fails,
// instead of its modal loop hanging the program.
class PopupWatchdog : public wxTimer {
public:
    PopupWatchdog() { StartOnce(15000); }
    void Notify() override {
        if (CQuickPicWnd* popup = OpenQuickPic()) {
            ADD_FAILURE() << "the popup did not close";
            popup->CloseQuickPic();
        }
    }
};

// The browser tests' set-up (module globals, a host without a window, the dialog run modally);
// questions are answered No.
class BrowserAidsGuiTest : public browsertest::BrowserTest {
protected:
    BrowserAidsGuiTest() { answer = win::IDNO; }

    Directory* AddSampleFolder(const std::vector<std::string>& names) {
        for (const std::string& name : names)
            fs::copy_file(kSamples + "/" + name + ".dwg", folder.path() / (name + ".dwg"));
        auto pDirectory = std::make_unique<Directory>();
        pDirectory->m_strPath = folder.path().string();
        g_directories->push_back(std::move(pDirectory));
        return g_directories->back().get();
    }

    // Real input goes to the browser: it is raised first.
    void RunDialog(const std::function<void(CLibraryDlg&)>& script) {
        BrowserTest::RunDialog([&](CLibraryDlg& dlg) {
            dlg.Raise();
            script(dlg);
        });
    }

    // The middle of a row of the block pane on the screen.
    static wxPoint RowOnScreen(CLibraryDlg& dlg, long row) {
        wxRect rect;
        dlg.BlockList()->GetItemRect(row, rect, wxLIST_RECT_ICON);
        return dlg.BlockList()->GetItemsWindow()->ClientToScreen(rect.GetPosition() +
                                                                 wxPoint(rect.width / 2, rect.height / 2));
    }

    ptest::TempDir folder;
};

TEST_F(BrowserAidsGuiTest, AltClickShowsTheDrawingsPictureCentredUntilAKeyOrAClick) {
    Directory* d = AddSampleFolder({"bolt-m10", "door-900", "window-600"});
    RunDialog([&](CLibraryDlg& dlg) {
        ASSERT_TRUE(WaitLoaded(dlg, d));
        dlg.Blocks().SetView(0);
        ptest::PumpFor(100ms);
        const long row = RowOf(dlg, "door-900");
        Block* door = dlg.BlockList()->GetBlock(row);
        ASSERT_NE(door->m_nImage.load(), 0);

        // What the popup must show: the preview drawn again at scale 1 in the screen's colours.
        win::Bitmap expected(kQuickPicWidth, kQuickPicHeight);
        win::RasterDC edc(expected);
        ASSERT_TRUE(DrawBlockPreview(*d, *door, edc, 0, 0, 1, true));

        // Looked at while its own modal loop runs; closed by a real key press over it.
        PopupWatchdog watchdog;
        bool bChecked = false;
        wxTimer poll;
        poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            CQuickPicWnd* popup = OpenQuickPic();
            if (!popup)
                return;
            poll.Stop();
            // Up, painted and holding the mouse before anything is pressed.
            EXPECT_TRUE(ptest::PumpUntil([&] { return HoldsMouse(popup); }, 5s));
            ptest::PumpFor(150ms);
            EXPECT_EQ(popup->GetClientSize(), wxSize(kQuickPicWidth, kQuickPicHeight));
            const wxRect outer = popup->GetScreenRect(), owner = dlg.GetScreenRect();
            EXPECT_LE(std::abs((outer.x + outer.width / 2) - (owner.x + owner.width / 2)), 1);
            EXPECT_LE(std::abs((outer.y + outer.height / 2) - (owner.y + owner.height / 2)), 1);
            EXPECT_EQ(dlg.QuickPic(), popup);
            wxClientDC screen(popup->GetChildren().front());
            wxBitmap shot(kQuickPicWidth, kQuickPicHeight, 24);
            wxMemoryDC mem(shot);
            mem.Blit(0, 0, kQuickPicWidth, kQuickPicHeight, &screen, 0, 0);
            mem.SelectObject(wxNullBitmap);
            const wxImage image = shot.ConvertToImage();
            int differing = 0;
            for (int y = 0; y < kQuickPicHeight; ++y)
                for (int x = 0; x < kQuickPicWidth; ++x) {
                    const uint32_t px = expected.Row(y)[x];
                    differing += image.GetRed(x, y) != uint8_t(px >> 16) ||
                                 image.GetGreen(x, y) != uint8_t(px >> 8) ||
                                 image.GetBlue(x, y) != uint8_t(px);
                }
            EXPECT_EQ(differing, 0);
            bChecked = true;
            XdoTool(At(popup->GetScreenRect().GetPosition() + wxPoint(130, 100)) + " key x");
        });
        dlg.BlockList()->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        poll.Start(20);
        ASSERT_TRUE(XdoTool(At(RowOnScreen(dlg, row)) + " keydown alt click 1 keyup alt"));
        EXPECT_TRUE(ptest::PumpUntil([&] { return bChecked && !dlg.QuickPic(); }, 10s));
        EXPECT_EQ(OpenQuickPic(), nullptr);

        // A click anywhere else on the screen closes it too. (Past the double-click time: two
        // quick clicks on a row would be taken as one double click, the insert.)
        ptest::PumpFor(700ms);
        wxTimer poll2;
        poll2.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (CQuickPicWnd* popup = OpenQuickPic()) {
                poll2.Stop();
                EXPECT_TRUE(ptest::PumpUntil([&] { return HoldsMouse(popup); }, 5s));
                XdoTool("mousemove --sync 3 3 click 1");
            }
        });
        poll2.Start(20);
        ASSERT_TRUE(XdoTool(At(RowOnScreen(dlg, row)) + " keydown alt click 1 keyup alt"));
        EXPECT_TRUE(ptest::PumpUntil([&] { return !poll2.IsRunning() && !dlg.QuickPic(); }, 10s));
        poll2.Stop();
        EXPECT_EQ(OpenQuickPic(), nullptr);
        EXPECT_TRUE(messages.empty());
    });
}

TEST_F(BrowserAidsGuiTest, APlainClickOrAnAltClickWithoutSelectionOpensNothing) {
    Directory* d = AddSampleFolder({"bolt-m10", "door-900"});
    RunDialog([&](CLibraryDlg& dlg) {
        ASSERT_TRUE(WaitLoaded(dlg, d));
        dlg.Blocks().SetView(0);
        ptest::PumpFor(100ms);
        const long row = RowOf(dlg, "bolt-m10");
        ASSERT_TRUE(XdoTool(At(RowOnScreen(dlg, row)) + " click 1"));
        ptest::PumpFor(400ms);
        EXPECT_EQ(OpenQuickPic(), nullptr);
        // Alt and a click where there is no block: the selection goes, and nothing opens.
        const wxPoint empty = dlg.BlockList()->GetItemsWindow()->ClientToScreen(
            wxPoint(dlg.BlockList()->GetItemsWindow()->GetClientSize().x - 10,
                    dlg.BlockList()->GetItemsWindow()->GetClientSize().y - 10));
        ASSERT_TRUE(XdoTool(At(empty) + " keydown alt click 1 keyup alt"));
        ptest::PumpFor(400ms);
        EXPECT_EQ(dlg.BlockList()->GetSelectedRow(), -1);
        EXPECT_EQ(OpenQuickPic(), nullptr);
        EXPECT_EQ(dlg.QuickPic(), nullptr);
    });
}

TEST_F(BrowserAidsGuiTest, ToolTipsNameTheBlockAndItsDescriptionInThreeViewsAndNoneInReport) {
    Directory* d = AddSampleFolder({"bolt-m10", "door-900"});
    RunDialog([&](CLibraryDlg& dlg) {
        ASSERT_TRUE(WaitLoaded(dlg, d));
        Block* bolt = dlg.BlockList()->GetBlock(RowOf(dlg, "bolt-m10"));
        Block* door = dlg.BlockList()->GetBlock(RowOf(dlg, "door-900"));
        bolt->m_strDescription = std::string(70, 'd');
        door->m_strDescription.clear();
        wxWindow* items = dlg.BlockList()->GetItemsWindow();
        const auto tipAt = [&](const std::string& name) {
            XdoTool("mousemove --sync 2 2");
            ptest::PumpFor(50ms);
            XdoTool(At(RowOnScreen(dlg, RowOf(dlg, name))));
            ptest::PumpFor(150ms);
            return items->GetToolTipText().utf8_string();
        };
        for (int view : {0, 1, 2}) {
            dlg.Blocks().SetView(view);
            ptest::PumpFor(100ms);
            EXPECT_EQ(tipAt("door-900"), "door-900") << view;
            // Name, " / " and a 70-character description: cut to 79 characters.
            EXPECT_EQ(tipAt("bolt-m10"), ("bolt-m10 / " + std::string(70, 'd')).substr(0, 79))
                << view;
        }
        dlg.Blocks().SetView(3);
        ptest::PumpFor(100ms);
        EXPECT_EQ(tipAt("bolt-m10"), "");
    });
}

TEST(BlockToolTipText, CutsAt79CharactersNeverInsideOne) {
    Block block;
    block.m_strName = "plain";
    EXPECT_EQ(BlockToolTipText(block), "plain");
    block.m_strDescription = "Tür";
    EXPECT_EQ(BlockToolTipText(block), "plain / Tür");
    block.m_strName = std::string(76, 'n');
    block.m_strDescription = "äb";
    // 76 + " / " = 79 characters: the description's first letter (two bytes) no longer fits.
    EXPECT_EQ(BlockToolTipText(block), std::string(76, 'n') + " / ");
    block.m_strName = std::string(75, 'n');
    EXPECT_EQ(BlockToolTipText(block), std::string(75, 'n') + " / \xC3\xA4");
}

TEST_F(BrowserAidsGuiTest, PreferencesOkDeletesTheCacheCancelKeepsEverythingAndTheResolutionReachesTheInsert) {
    Directory* d = AddSampleFolder({"bolt-m10"});
    const std::string cache = g_settings->CachePath;
    std::ofstream(cache) << "old cache";
    RunDialog([&](CLibraryDlg& dlg) {
        ASSERT_TRUE(WaitLoaded(dlg, d));
        // Cancel after changing both: nothing changes, the file stays.
        InNextModal([&](wxDialog& w) {
            auto& prefs = static_cast<CPreferencesDlg&>(w);
            EXPECT_EQ(prefs.GetTitle(), "Partorium - Preferences");
            EXPECT_EQ(prefs.m_editCachePath->GetValue().utf8_string(), cache);
            EXPECT_TRUE(prefs.m_radio[0]->GetValue());
            prefs.m_editCachePath->SetValue(profile.file("elsewhere.cache"));
            prefs.m_radio[2]->SetValue(true);
            browsertest::Click(prefs.FindWindow(wxID_CANCEL));
        });
        browsertest::Click(dlg.FindWindow(IDC_PREFERENCES));
        EXPECT_EQ(g_settings->CachePath, cache);
        EXPECT_EQ(g_settings->ExistingBlockResolution, 0);
        EXPECT_TRUE(fs::exists(cache));

        // OK without changes but the resolution: the cache file goes, the resolution is taken.
        InNextModal([&](wxDialog& w) {
            auto& prefs = static_cast<CPreferencesDlg&>(w);
            prefs.m_radio[2]->SetValue(true);
            browsertest::Click(prefs.FindWindow(wxID_OK));
        });
        browsertest::Click(dlg.FindWindow(IDC_PREFERENCES));
        EXPECT_EQ(g_settings->CachePath, cache);
        EXPECT_EQ(g_settings->ExistingBlockResolution, 2);
        EXPECT_FALSE(fs::exists(cache));
    });
    // "Always update" asks nothing; "Ask to update" asks.
    messages.clear();
    EXPECT_TRUE(ConfirmRedefine("BOLT"));
    EXPECT_TRUE(messages.empty());
    g_settings->ExistingBlockResolution = 0;
    EXPECT_FALSE(ConfirmRedefine("BOLT")); // the handler answers No
    EXPECT_EQ(messages.size(), 1u);
    // The final save writes the cache again.
    SaveSettings(true);
    EXPECT_TRUE(fs::exists(cache));
}

TEST_F(BrowserAidsGuiTest, HelpOpensTheBookBesideTheModuleOnItsContentsPage) {
    // The module's code is linked into this program: the book lies beside it.
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    EXPECT_EQ(HelpFilePath(), (fs::path(self).parent_path() / "partorium.htb").string());
    // The build packs the book beside the module; here it is put beside this program.
    fs::copy_file(PT_BINARY_DIR "/src/partorium.htb", HelpFilePath(),
                  fs::copy_options::overwrite_existing);

    const std::vector<std::string> topics = {
        "The browser: panes and buttons", "The four views of the block pane",
        "Quick find and its wild-cards", "Inserting: scale, rotation, explode, multiple, repeat",
        "Existing block resolution", "External references",
        "Opening a drawing, and the catalog command", "Layer mapping schemes and their editor",
        "Printing the catalog", "Descriptions",
        "The settings and cache files, and where they live", "What each message means"};
    RunDialog([&](CLibraryDlg& dlg) {
        bool bSeen = false;
        InNextModal([&](wxDialog& w) {
            auto* help = ptest::WxCast<wxHtmlHelpDialog>(&w);
            ASSERT_NE(help, nullptr);
            wxHtmlHelpWindow* window = help->GetController()->GetHelpWindow();
            std::vector<std::string> names;
            const wxHtmlHelpDataItems& contents = window->GetData()->GetContentsArray();
            for (std::size_t i = 0; i < contents.size(); ++i)
                names.push_back(contents[i].name.utf8_string());
            for (const std::string& topic : topics)
                EXPECT_NE(std::find(names.begin(), names.end(), topic), names.end()) << topic;
            ptest::PumpUntil([&] { return !window->GetHtmlWindow()->GetOpenedPage().empty(); }, 5s);
            EXPECT_TRUE(window->GetHtmlWindow()->GetOpenedPage().EndsWith("index.html"))
                << window->GetHtmlWindow()->GetOpenedPage();
            ptest::PumpFor(300ms);
            if (const char* shot = std::getenv("PT_HELP_SCREENSHOT"))
                std::system(("import -window root '" + std::string(shot) + "'").c_str());
            bSeen = true;
            help->EndModal(wxID_CANCEL);
        });
        browsertest::Click(dlg.FindWindow(IDC_HELP));
        EXPECT_TRUE(bSeen);
        EXPECT_TRUE(messages.empty());

        // A damaged book: one clear message, no help window.
        const std::string book = HelpFilePath();
        std::ofstream(book, std::ios::trunc) << "not a zip archive";
        browsertest::Click(dlg.FindWindow(IDC_HELP));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "Partorium: The help file " + book + " cannot be opened.");
        // A missing one: the same.
        fs::remove(book);
        browsertest::Click(dlg.FindWindow(IDC_HELP));
        EXPECT_EQ(messages.size(), 2u);
    });
}

} // namespace
