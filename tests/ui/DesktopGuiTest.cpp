// The browser as a user meets it on a desktop: a real window manager (openbox) on the test's
// own X server, the frame it draws, and real keys and clicks through the server.
#include "tests/ui/BrowserFixture.h"
#include "src/ui/QuickPic.h"
#include "tests/support/Process.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/timer.h>

#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>

using namespace browsertest;

namespace {

// What a tool prints for the test to read ("" when it cannot run).
std::string Output(const std::string& program, const std::vector<std::string>& args) {
    return ptest::RunProgramStdout(program, args).output;
}

// Adds to the browser fixture what a real window manager needs: finding the dialog's X window and
// sending it input. Tests call these helpers from the script that RunDialog runs, so on the UI
// thread and inside the dialog's modal loop.
class DesktopGuiTest : public BrowserTest {
protected:
    // The dialog's frame window id as the window manager knows it (the toolkit's window).
    static std::string WindowId(CLibraryDlg& dlg) {
        // The search takes a regular expression, so the anchors keep out windows whose title
        // merely contains the dialog's.
        std::string id = Output("xdotool", {"search", "--name", "^" + FromWx(dlg.GetTitle()) + "$"});
        // The trailing newline has to go before the search for the last line: "123\n456\n" becomes
        // "123\n456" and then "456". With the newline left on, the erase below would remove
        // everything.
        while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
            id.pop_back();
        if (const auto nl = id.rfind('\n'); nl != std::string::npos)
            id.erase(0, nl + 1);
        return id;
    }
    // Waits until the window manager has mapped the dialog and given it the focus.
    static bool WaitActive(CLibraryDlg& dlg) {
        return Pump([&] { return dlg.IsShown() && dlg.IsActive(); }, 5000);
    }
    // Real input from a thread of its own while this one keeps the dialog's loop running.
    static bool Drive(const std::string& input, const std::function<bool()>& done,
                      int ms = 5000) {
        // Atomic because the driver thread writes them while this thread's loop polls bSent.
        std::atomic<bool> bSent{false}, bOk{false};
        // XdoTool blocks until the tool has exited. Called on the UI thread it would stop the loop
        // that has to handle the very input being sent.
        std::thread driver([&] {
            bOk = XdoTool(input);
            bSent = true;
        });
        // done() is asked only once the tool has finished, so a condition that already held
        // beforehand cannot end the wait early. A done that just returns true waits for the tool
        // alone.
        const bool bDone = Pump([&] { return bSent && done(); }, ms);
        // Joined on a timeout too: the thread uses this call's locals by reference, and destroying
        // a joinable std::thread terminates the program.
        driver.join();
        return bOk && bDone;
    }
};

// A control's text as it shows it: the value of an entry, else its caption.
wxString ShownText(wxWindow* w) {
    // Entries are tried before the general case because they are wxControls as well, and their
    // label is not the text typed into them.
    if (auto* combo = ptest::WxCast<wxComboBox>(w))
        return combo->GetValue();
    if (auto* edit = ptest::WxCast<wxTextCtrl>(w))
        return edit->GetValue();
    if (auto* control = ptest::WxCast<wxControl>(w))
        return control->GetLabel();
    return wxString();
}

// Every shown control of the dialog (and of the Item Properties frame) has at least its best
// size, an entry also room for its text, each lies inside its parent, and no two siblings
// overlap.
void ExpectNothingCutOrOverlapping(wxWindow& dlg, const std::string& when) {
    SCOPED_TRACE(when);
    std::vector<wxWindow*> parents{&dlg};
    // Children are measured in their own parent's coordinates, so the frame around the text gets a
    // pass of its own. If the text sits directly in the dialog, the dialog is merely checked
    // twice.
    if (wxWindow* text = dlg.FindWindow(IDC_ITEM_PROPS))
        parents.push_back(text->GetParent());
    for (wxWindow* parent : parents) {
        std::vector<wxWindow*> shown;
        // Top-level children, such as popups owned by the dialog, are placed in screen coordinates
        // and may lie over it, so they take no part in the layout.
        for (wxWindow* w : parent->GetChildren())
            if (w->IsShown() && !w->IsTopLevel())
                shown.push_back(w);
        // GetRect is relative to the parent's client area, hence a client rectangle starting at
        // 0,0.
        const wxRect client(parent->GetClientSize());
        for (wxWindow* w : shown) {
            const wxRect r = w->GetRect();
            const wxString text = ShownText(w);
            const std::string name =
                std::to_string(w->GetId()) + " \"" + FromWx(text) + "\" at " +
                std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) +
                "x" + std::to_string(r.height);
            EXPECT_TRUE(client.Contains(r)) << name << " leaves its parent";
            // Controls without text, such as the lists or an empty entry, may be smaller than
            // their best size. They still have to stay inside the parent and clear of their
            // siblings.
            if (!text.empty()) {
                const wxSize best = w->GetBestSize();
                EXPECT_LE(best.x, r.width) << name << " best " << best.x << " x " << best.y;
                EXPECT_LE(best.y, r.height) << name << " best " << best.x << " x " << best.y;
            }
            if (ptest::WxCast<wxComboBox>(w) || ptest::WxCast<wxTextCtrl>(w)) {
                // An entry's best size need not follow what it currently holds. This turns the
                // width of the text into the width of a whole control, with its borders and any
                // drop-down button.
                const wxSize need = ptest::WxCast<wxControl>(w)->GetSizeFromTextSize(
                    w->GetTextExtent(text).x);
                EXPECT_LE(need.x, r.width) << name << " cuts its text";
            }
        }
        // Starting j after i compares each pair once and no control with itself: four controls
        // give six pairs. Controls that only touch do not intersect, so x 0 with width 10 beside x
        // 10 passes.
        for (std::size_t i = 0; i < shown.size(); ++i)
            for (std::size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(shown[i]->GetRect().Intersects(shown[j]->GetRect()))
                    << shown[i]->GetId() << " \"" << FromWx(ShownText(shown[i])) << "\" overlaps "
                    << shown[j]->GetId() << " \"" << FromWx(ShownText(shown[j])) << "\"";
    }
}

} // namespace

TEST_F(DesktopGuiTest, TheFrameHasNoMinimizeOrMaximizeAndCanBeResized) {
    // Over the host's main window, as the host opens it.
    auto* host = new wxFrame(nullptr, wxID_ANY, "cadhost", wxPoint(0, 0), wxSize(1200, 900));
    host->Show();
    // Gives the window manager time to map the host window before the dialog opens over it.
    PumpFor(200);
    RunDialog([&](CLibraryDlg& dlg) {
        // A failed ASSERT leaves only this script, not the test. RunDialog then closes the dialog
        // if it is still open, so the modal loop ends either way and the code after RunDialog
        // still runs.
        ASSERT_TRUE(WaitActive(dlg));
        const std::string id = WindowId(dlg);
        ASSERT_FALSE(id.empty());
        // The frame the window manager draws follows the window's Motif hints: flags, then
        // the functions and the decorations allowed (no "all" bit: only those listed).
        const std::string hints = Output("xprop", {"-id", id, "_MOTIF_WM_HINTS"});
        unsigned long flags = 0, functions = 0, decorations = 0;
        // xprop prints the values after "= ", and a window without the property has no such part,
        // which the next check catches. For "= 0x3, 0x26, 0x1e" the scan starts at 0x3 and reads
        // flags, functions and decorations; any further fields are ignored.
        const auto eq = hints.find("= ");
        ASSERT_NE(eq, std::string::npos) << hints;
        ASSERT_EQ(std::sscanf(hints.c_str() + eq + 2, "%lx, %lx, %lx", &flags, &functions,
                              &decorations),
                  3)
            << hints;
        // Functions and decorations are separate masks with their own numbering, which is why
        // kClose and kMinimizeButton can both be 0x20.
        constexpr unsigned long kAll = 0x1, kResize = 0x2, kMinimize = 0x8, kMaximize = 0x10,
                                kClose = 0x20, kMinimizeButton = 0x20, kMaximizeButton = 0x40;
        // The two low flag bits say that the functions and the decorations fields are in use.
        // Without them the window manager ignores those masks and the checks below would prove
        // nothing.
        ASSERT_EQ(flags & 0x3, 0x3u) << hints;
        // The "all" bit must be clear, since it turns the other bits into exceptions. Functions of
        // 0x26 pass: 0x26 & 0x19 is 0, while the resize bit 0x2 and the close bit 0x20 are set.
        EXPECT_EQ(functions & (kAll | kMinimize | kMaximize), 0u) << hints;
        EXPECT_EQ(decorations & (kAll | kMinimizeButton | kMaximizeButton), 0u) << hints;
        EXPECT_NE(functions & kClose, 0u) << hints;
        EXPECT_NE(functions & kResize, 0u) << hints;
        // The hints are only a request; this property is the window manager's own answer about
        // what it allows.
        const std::string actions = Output("xprop", {"-id", id, "_NET_WM_ALLOWED_ACTIONS"});
        EXPECT_NE(actions.find("_NET_WM_ACTION_RESIZE"), std::string::npos) << actions;
    }, host);
    host->Destroy();
    // Destroy only schedules a top-level window for deletion, so the loop has to run once more for
    // it to go.
    PumpFor(50);
}

// Does not wait for the folder to load: the key is sent as soon as the dialog is active, when
// drawings may still be being read.
TEST_F(DesktopGuiTest, EscapeRightAfterOpeningCloses) {
    PT_NEED_REAL_DRAWINGS();
    AddFolder("Doors", {{"DOOR", kR14}, {"FRAME", kR11}});
    RunDialog([&](CLibraryDlg& dlg) {
        ASSERT_TRUE(WaitActive(dlg));
        // The flag drops once closing has begun. RunDialog looks at the same flag afterwards and
        // so does not start a second close.
        EXPECT_TRUE(Drive("key Escape", [] { return !g_bCloseArmed.load(); }))
            << "Escape did not close the browser";
    });
    EXPECT_EQ(output.find(kInsertNote), std::string::npos) << output;
}

TEST_F(DesktopGuiTest, ReturnRightAfterOpeningInsertsTheSavedSelection) {
    PT_NEED_REAL_DRAWINGS();
    Directory* d = AddFolder("Doors", {{"DOOR", kR14}, {"FRAME", kR11}, {"GATE", kR14}});
    d->m_nSelected = 1;
    std::string selected;
    RunDialog([&](CLibraryDlg& dlg) {
        ASSERT_TRUE(WaitActive(dlg));
        ASSERT_TRUE(WaitLoaded(dlg, d));
        // Waits for the selection separately, as WaitLoaded checks the folder and the row count
        // but not which row is selected.
        ASSERT_TRUE(Pump([&] { return dlg.Blocks().SelectedBlock() != nullptr; }, 5000));
        // Taken while the dialog is open, and from the pane rather than assumed from the saved
        // index, so the check on the output follows the block that was really selected.
        selected = dlg.Blocks().SelectedBlock()->m_strName;
        EXPECT_TRUE(Drive("key Return", [] { return !g_bCloseArmed.load(); }))
            << "Return did not insert";
    });
    EXPECT_NE(output.find(kInsertNote), std::string::npos) << output;
    EXPECT_NE(output.find(selected + ".dwg"), std::string::npos) << output;
    cad::PressEscape();
    cad::ProcessInput();
}

TEST_F(DesktopGuiTest, MinimizedByTheWindowManagerItComesStraightBack) {
    // Openbox offers minimize on every dialog, whatever its hints say.
    RunDialog([&](CLibraryDlg& dlg) {
        ASSERT_TRUE(WaitActive(dlg));
        std::atomic<int> nIconized{0};
        // Counts the events instead of polling IsIconized, because the dialog may be back before
        // the loop looks. Skip lets the dialog's own handling of the event run as well.
        dlg.Bind(wxEVT_ICONIZE, [&](wxIconizeEvent& event) {
            if (event.IsIconized())
                ++nIconized;
            event.Skip();
        });
        const std::string id = WindowId(dlg);
        ASSERT_TRUE(Drive("windowminimize " + id, [&] { return nIconized > 0; }));
        EXPECT_TRUE(Pump([&] { return !dlg.IsIconized() && dlg.IsShown(); }, 5000));
        // Mapped again: the window manager reports it in its normal state.
        EXPECT_TRUE(Pump([&] {
            return Output("xprop", {"-id", id, "WM_STATE"}).find("Normal") != std::string::npos;
        }, 5000));
    });
}

TEST_F(DesktopGuiTest, ThePanesTakeTheRoomOfALargerSizeWhichTheNextOpeningKeeps) {
    PT_NEED_REAL_DRAWINGS();
    Directory* d = AddFolder("Doors", {{"DOOR", kR14}});
    wxSize larger;
    RunDialog([&](CLibraryDlg& dlg) {
        ASSERT_TRUE(WaitActive(dlg));
        ASSERT_TRUE(WaitLoaded(dlg, d));
        const wxSize before = dlg.GetClientSize();
        const wxRect blocks = dlg.BlockList()->GetRect(), dirs = dlg.DirectoryList()->GetRect(),
                     add = dlg.FindWindow(IDC_DIR_ADD)->GetRect(),
                     insert = dlg.FindWindow(IDC_INSERT)->GetRect();
        const wxSize outer = dlg.GetSize();
        // The window manager resizes the frame as a drag of its corner would.
        ASSERT_TRUE(Drive("windowsize " + WindowId(dlg) + " " + std::to_string(outer.x + 200) +
                              " " + std::to_string(outer.y + 150),
                          [&] { return dlg.GetClientSize() != before; }));
        // The first change of size ends the wait above; this lets later resize events and the
        // layout settle before anything is measured.
        PumpFor(200);
        const wxSize after = dlg.GetClientSize();
        // The layout is held to the growth that really happened, not to the 200 by 150 asked for,
        // which a window manager may adjust. If the client area grew by 198 by 148, the block list
        // must be exactly 198 wider and 148 higher.
        const int dx = after.x - before.x, dy = after.y - before.y;
        EXPECT_GT(dx, 100);
        EXPECT_GT(dy, 100);
        // The block list takes the growth both ways and the folder list only in height. The Add
        // button moves down with the bottom edge, and Insert stays where it was.
        EXPECT_EQ(dlg.BlockList()->GetRect(),
                  wxRect(blocks.x, blocks.y, blocks.width + dx, blocks.height + dy));
        EXPECT_EQ(dlg.DirectoryList()->GetRect(),
                  wxRect(dirs.x, dirs.y, dirs.width, dirs.height + dy));
        EXPECT_EQ(dlg.FindWindow(IDC_DIR_ADD)->GetRect(),
                  wxRect(add.x, add.y + dy, add.width, add.height));
        EXPECT_EQ(dlg.FindWindow(IDC_INSERT)->GetRect(), insert);
        larger = after;
    });
    // A new dialog, but with the same registry store, which SetUp sets once for the whole test.
    RunDialog([&](CLibraryDlg& dlg) {
        ASSERT_TRUE(WaitActive(dlg));
        EXPECT_EQ(dlg.GetClientSize(), larger) << "reopened at another size";
    });
}

TEST_F(DesktopGuiTest, TheSelectionSurvivesEveryViewAndAFolderRoundTripAndReturnInsertsIt) {
    PT_NEED_REAL_DRAWINGS();
    Directory* a = AddFolder("Doors", {{"DOOR", kR14}, {"FRAME", kR11}, {"GATE", kR14}});
    Directory* b = AddFolder("Windows", {{"WIN", kR14}, {"SASH", kR11}});
    RunDialog([&](CLibraryDlg& dlg) {
        ASSERT_TRUE(WaitActive(dlg));
        ASSERT_TRUE(WaitLoaded(dlg, a));
        // Later checks compare this pointer, not the name, so the folder has to come back with the
        // same Block object selected.
        Block* gate = dlg.BlockList()->GetBlock(RowOf(dlg, "GATE"));
        ASSERT_NE(gate, nullptr);
        dlg.Blocks().SelectRow(RowOf(dlg, "GATE"));
        // Ends on view 0 again, which the GetView check after the folder round trip relies on.
        for (int nView : {0, 1, 2, 3, 0}) {
            SCOPED_TRACE(nView);
            dlg.Blocks().SetView(nView);
            PumpFor(50);
            EXPECT_EQ(dlg.Blocks().SelectedBlock(), gate);
        }
        dlg.Directories().SelectRow(b->m_nItem);
        ASSERT_TRUE(WaitLoaded(dlg, b));
        // The other folder must not inherit the row number selected in the first one.
        EXPECT_EQ(dlg.Blocks().SelectedBlock(), nullptr) << "a selection the folder never had";
        dlg.Directories().SelectRow(a->m_nItem);
        ASSERT_TRUE(WaitLoaded(dlg, a));
        EXPECT_EQ(dlg.Blocks().GetView(), 0);
        EXPECT_EQ(dlg.Blocks().SelectedBlock(), gate) << "the folder came back without it";
        dlg.BlockList()->SetFocus();
        PumpFor(100);
        EXPECT_TRUE(Drive("key Return", [] { return !g_bCloseArmed.load(); }))
            << "Return did not insert";
    });
    EXPECT_NE(output.find("GATE.dwg"), std::string::npos) << output;
    cad::PressEscape();
    cad::ProcessInput();
}

TEST_F(DesktopGuiTest, QuickFindTypedFastAcrossFoldersEndsOnAMatchOfTheWholeText) {
    PT_NEED_REAL_DRAWINGS();
    Directory* a = AddFolder("Walls", {{"alpha", kR14}, {"beta", kR11}});
    // Only "door" fits the whole text, but "desk" also starts with its first letter, so a search
    // that stopped early could end on the wrong block.
    Directory* b = AddFolder("Furniture", {{"bed-double", kR14}, {"door", kR14}, {"desk", kR11}});
    RunDialog([&](CLibraryDlg& dlg) {
        ASSERT_TRUE(WaitActive(dlg));
        // Every folder read once, then the user types into the box as fast as keys come.
        ASSERT_TRUE(Pump([&] { return a->m_bScanned && b->m_bScanned; }));
        ASSERT_TRUE(WaitLoaded(dlg, a));
        dlg.QuickFind().Edit()->SetFocus();
        PumpFor(100);
        ASSERT_TRUE(Drive("type --delay 1 door", [&] {
            return dlg.QuickFind().Edit()->GetValue() == "door";
        }));
        // The first letter found a block in the other folder; the last ones waited for it.
        EXPECT_TRUE(Pump([&] {
            // The current folder can change before the pane and its selection have followed, so
            // all these conditions must hold at the same moment.
            const Block* pBlock = dlg.Blocks().SelectedBlock();
            return g_pCurrentDirectory == b && dlg.Blocks().ShowsCurrentFolder() && pBlock &&
                   pBlock->m_strName == "door";
        }, 10000)) << "ended on "
                   << (dlg.Blocks().SelectedBlock() ? dlg.Blocks().SelectedBlock()->m_strName
                                                    : std::string("nothing"));
    });
}

TEST_F(DesktopGuiTest, SpaceAndTheBlockMenuOpenTheEnlargedPreview) {
    PT_NEED_REAL_DRAWINGS();
    Directory* d = AddFolder("Doors", {{"DOOR", kR14}, {"GATE", kR14}});
    RunDialog([&](CLibraryDlg& dlg) {
        ASSERT_TRUE(WaitActive(dlg));
        ASSERT_TRUE(WaitLoaded(dlg, d));
        dlg.Blocks().SelectRow(RowOf(dlg, "GATE"));
        dlg.BlockList()->SetFocus();
        PumpFor(100);
        // The popup runs a modal loop of its own: a timer sees it there and closes it. Once
        // closed it may stay on the screen until its loop has returned (longer on a loaded
        // machine): only a popup still in its loop counts.
        int nSeen = 0;
        wxTimer closer;
        closer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* popup = dynamic_cast<CQuickPicWnd*>(w);
                    popup && popup->IsShown() && popup->IsModal()) {
                    ++nSeen;
                    popup->CloseQuickPic();
                    // Stops here because closing the popup may change the window list being
                    // walked.
                    return;
                }
        });
        closer.Start(20);
        // Exactly one popup must have been seen and be gone. A second one would make the count 2,
        // and the wait would fail.
        EXPECT_TRUE(Drive("key space", [&] { return nSeen == 1 && !dlg.QuickPic(); }))
            << "Space did nothing";

        // The menu is never shown: its item is found by label and its id handed to the dialog
        // directly.
        std::unique_ptr<wxMenu> menu(dlg.Blocks().BuildMenu());
        ASSERT_NE(menu, nullptr);
        const int nId = menu->FindItem("Enlarged Preview");
        ASSERT_NE(nId, wxNOT_FOUND);
        EXPECT_TRUE(dlg.RunMenuChoice(nId));
        // The count carries on from the Space key, so the menu's popup is the second.
        EXPECT_TRUE(Pump([&] { return nSeen == 2 && !dlg.QuickPic(); }, 5000));
        closer.Stop();
        EXPECT_TRUE(messages.empty());
        EXPECT_TRUE(g_bCloseArmed.load()) << "the browser stays open";
    });
}

TEST_F(DesktopGuiTest, BelowTheFoldersAClickKeepsTheCurrentOneAndARightClickOpensTheMenu) {
    PT_NEED_REAL_DRAWINGS();
    Directory* a = AddFolder("Doors", {{"DOOR", kR14}});
    AddFolder("Windows", {{"WIN", kR14}});
    RunDialog([&](CLibraryDlg& dlg) {
        ASSERT_TRUE(WaitActive(dlg));
        ASSERT_TRUE(WaitLoaded(dlg, a));
        CDirectoryListCtrl* list = dlg.DirectoryList();
        ASSERT_EQ(list->GetSelectedRow(), a->m_nItem);
        wxWindow* rows = list->GetItemsWindow();
        // Ten pixels above the bottom of the rows' window, which is empty with just two folders
        // listed. xdotool moves the pointer in screen coordinates, hence the conversion.
        const wxPoint below = rows->ClientToScreen(wxPoint(20, rows->GetClientSize().y - 10));
        ASSERT_TRUE(Drive(At(below) + " click 1", [] { return true; }));
        // The click is expected to change nothing, so there is no event to wait for; this gives an
        // unwanted change time to show.
        PumpFor(300);
        EXPECT_EQ(list->GetSelectedRow(), a->m_nItem) << "the current folder lost its highlight";
        EXPECT_EQ(g_pCurrentDirectory, a);

        std::atomic<int> nOpened{0}, nClosed{0};
        dlg.Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
            ++nOpened;
            event.Skip();
        });
        dlg.Bind(wxEVT_MENU_CLOSE, [&](wxMenuEvent& event) {
            ++nClosed;
            event.Skip();
        });
        std::atomic<bool> bDriven{false}, bOpened{false};
        // Drive sends one command and waits, but here the Escape must follow while the menu's own
        // loop holds this thread. One driver thread therefore does both steps in order.
        std::thread driver([&] {
            if (XdoTool(At(below) + " click 3") && WaitFor([&] { return nOpened > 0; }, 5000))
                bOpened = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            XdoTool("key Escape");
            bDriven = true;
        });
        // bOpened is set before bDriven, so it is final once bDriven is seen. If no menu opened
        // there is no closing to wait for, and the wait ends without running to its limit.
        Pump([&] { return bDriven.load() && (nClosed > 0 || !bOpened); }, 15000);
        driver.join();
        EXPECT_TRUE(bOpened) << "a right click below the folders opened no menu";
        PumpFor(100);
        EXPECT_TRUE(g_bCloseArmed.load()) << "the Escape was the menu's, not the dialog's";
    });
}

TEST_F(DesktopGuiTest, DefaultColumnWidthsShowAWholeDateAndTimeTheHeadersAndANewFolder) {
    PT_NEED_REAL_DRAWINGS();
    Directory* d = AddFolder("Doors", {{"acs-sample-door-90", kR14}});
    RunDialog([&](CLibraryDlg& dlg) {
        ASSERT_TRUE(WaitLoaded(dlg, d));
        const Block& block = *d->m_blocks.front();
        auto fits = [](auto* list, int nColumn, const std::string& text) {
            // Strictly wider, since a column exactly as wide as its text would leave no room for
            // the cell's margins.
            return list->GetColumnWidth(nColumn) > list->GetTextExtent(FromWx(ToWx(text))).x;
        };
        EXPECT_TRUE(fits(dlg.BlockList(), kColBlock, block.m_strName));
        EXPECT_TRUE(fits(dlg.BlockList(), kColCreated, FormatBlockTime(block.m_timeCreated)));
        EXPECT_TRUE(fits(dlg.BlockList(), kColModified, FormatBlockTime(block.m_timeUpdated)));
        EXPECT_TRUE(fits(dlg.DirectoryList(), kColLibrary, "New Directory"));
        EXPECT_TRUE(fits(dlg.DirectoryList(), kColStatus, "Status"));
    });
}

TEST_F(DesktopGuiTest, TheViewButtonShowsWhenItHasTheFocus) {
    RunDialog([&](CLibraryDlg& dlg) {
        ASSERT_TRUE(WaitActive(dlg));
        wxWindow* button = dlg.FindWindow(IDC_VIEW);
        ASSERT_NE(button, nullptr);
        auto picture = [&] {
            button->Refresh();
            button->Update();
            PumpFor(150);
            const wxSize size = button->GetClientSize();
            wxBitmap bitmap(size);
            {
                wxClientDC source(button);
                // The inner block ends the memory DC, which releases the bitmap, before the bitmap
                // is converted to an image.
                wxMemoryDC target(bitmap);
                target.Blit(0, 0, size.x, size.y, &source, 0, 0);
            }
            return bitmap.ConvertToImage();
        };
        // Puts the focus on another control first, so that the first picture is certain to show
        // the button without it.
        dlg.FindWindow(IDC_INSERT)->SetFocus();
        const wxImage without = picture();
        button->SetFocus();
        ASSERT_TRUE(Pump([&] { return button->HasFocus(); }, 2000));
        const wxImage with = picture();
        ASSERT_EQ(with.GetSize(), without.GetSize());
        // wxImage holds three bytes a pixel, so a 40 by 20 button compares 2400 bytes. The size
        // check above keeps the comparison within both buffers.
        EXPECT_NE(std::memcmp(with.GetData(), without.GetData(),
                              std::size_t(with.GetWidth()) * with.GetHeight() * 3),
                  0)
            << "the button looks the same with and without the focus";
    });
}

TEST_F(DesktopGuiTest, ItemPropertiesSitInASunkenFrame) {
    RunDialog([&](CLibraryDlg& dlg) {
        ASSERT_TRUE(WaitActive(dlg));
        wxWindow* text = dlg.FindWindow(IDC_ITEM_PROPS);
        ASSERT_NE(text, nullptr);
        // The area of the text, or of whatever frames it inside the dialog.
        wxWindow* framed = text->GetParent() == &dlg ? text : text->GetParent();
        dlg.Refresh();
        dlg.Update();
        PumpFor(200);
        const wxRect r = framed->GetRect();
        wxBitmap bitmap(r.GetSize());
        {
            // Copies from the dialog at the framed window's position, so that the border is
            // included even where it lies outside that window's own client area.
            wxClientDC source(&dlg);
            wxMemoryDC target(bitmap);
            target.Blit(0, 0, r.width, r.height, &source, r.x, r.y);
        }
        const wxImage image = bitmap.ConvertToImage();
        auto grey = [&](int x, int y) {
            return image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y);
        };
        // Its left edge is a line darker than the empty inside near its bottom.
        EXPECT_LT(grey(0, r.height / 2) + 30, grey(r.width / 2, r.height - 4))
            << "no frame around Item Properties";
    });
}

TEST_F(DesktopGuiTest, NoControlIsCutAndNoneOverlapsAtTheDefaultSizeOrALargerOne) {
    PT_NEED_REAL_DRAWINGS();
    Directory* d = AddFolder("Doors", {{"DOOR", kR14}});
    // The widest angle the rotation box is given.
    d->m_dRotation = 270;
    RunDialog([&](CLibraryDlg& dlg) {
        ASSERT_TRUE(WaitActive(dlg));
        ASSERT_TRUE(WaitLoaded(dlg, d));
        PumpFor(100);
        // Makes sure the long text is really in the box, since the check of an entry's room
        // measures the text it holds.
        ASSERT_EQ(Control<wxComboBox>(dlg, IDC_ROTATION)->GetValue(), "270.000000");
        ExpectNothingCutOrOverlapping(dlg, "default size");
        const wxSize before = dlg.GetClientSize(), outer = dlg.GetSize();
        ASSERT_TRUE(Drive("windowsize " + WindowId(dlg) + " " + std::to_string(outer.x + 240) +
                              " " + std::to_string(outer.y + 180),
                          [&] { return dlg.GetClientSize() != before; }));
        PumpFor(200);
        ExpectNothingCutOrOverlapping(dlg, "larger size");
    });
}

TEST_F(DesktopGuiTest, ARightClickOnTheViewArrowDropsTheMenuRightAlignedBelowTheButton) {
    PT_NEED_REAL_DRAWINGS();
    Directory* d = AddFolder("Doors", {{"DOOR", kR14}});
    RunDialog([&](CLibraryDlg& dlg) {
        ASSERT_TRUE(WaitActive(dlg));
        ASSERT_TRUE(WaitLoaded(dlg, d));
        wxWindow* button = dlg.FindWindow(IDC_VIEW);
        ASSERT_NE(button, nullptr);
        const wxRect onScreen = button->GetScreenRect();
        // The menu runs a loop of its own: a timer there reads where the toolkit put it.
        wxMenu* pOpen = nullptr;
        dlg.Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
            pOpen = event.GetMenu();
            event.Skip();
        });
        wxRect shown;
        // Only this flag is shared with the driver thread; the rectangle is read and written on
        // the UI thread alone.
        std::atomic<bool> bShown{false};
        wxTimer reader;
        reader.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            // Does nothing until a menu has opened, and nothing more once a position has been
            // read.
            if (!pOpen || !shown.IsEmpty())
                return;
            GdkWindow* window = gtk_widget_get_window(gtk_widget_get_toplevel(pOpen->m_menu));
            // Until the popup is on the screen its position and size are not yet the final ones.
            if (!window || !gdk_window_is_visible(window))
                return;
            gdk_window_get_origin(window, &shown.x, &shown.y);
            shown.width = gdk_window_get_width(window);
            shown.height = gdk_window_get_height(window);
            // Set last, because the driver answers it with the Escape that takes the menu away.
            bShown = true;
        });
        reader.Start(20);
        // Three pixels in from the right edge at half height, which lands on the arrow part of the
        // button.
        const wxPoint arrow(onScreen.GetRight() - 3, onScreen.y + onScreen.height / 2);
        std::atomic<bool> bDriven{false};
        std::thread driver([&] {
            XdoTool(At(arrow) + " click 3");
            // After five seconds without a reading the Escape is sent all the same, so that a menu
            // left open cannot hold the loop.
            WaitFor([&] { return bShown.load(); }, 5000);
            XdoTool("key Escape");
            bDriven = true;
        });
        Pump([&] { return bDriven.load(); }, 15000);
        driver.join();
        reader.Stop();
        ASSERT_TRUE(bShown.load()) << "no menu";
        // GetRight is the last pixel inside, x + width - 1. A button at 500 with width 40 ends at
        // 539, so a menu 120 wide should start at 420, give or take 2.
        EXPECT_NEAR(shown.GetRight(), onScreen.GetRight(), 2)
            << "menu " << shown.x << ".." << shown.GetRight() << ", button " << onScreen.x
            << ".." << onScreen.GetRight();
        // GetBottom is also the last row inside: a button at y 100 with height 24 ends at 123, so
        // the menu belongs at 124, and 122 to 126 is accepted.
        EXPECT_NEAR(shown.y, onScreen.GetBottom() + 1, 2);
        PumpFor(100);
        EXPECT_TRUE(g_bCloseArmed.load()) << "the Escape was the menu's, not the dialog's";
    });
}
