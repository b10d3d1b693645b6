// The browser's Print button on the X server: its print window, the progress window and the
// PDF it writes, against ptdwg's catalog of the same folder.
#include "platform/cad/Host.h"
#include "platform/win/UiThread.h"
#include "platform/win/Window.h"
#include "src/host/HostGlobals.h"
#include "src/library/Directory.h"
#include "src/loader/Loader.h"
#include "src/module/ModuleGlobals.h"
#include "src/settings/Settings.h"
#include "src/ui/LibraryDlg.h"
#include "src/ui/PrintDialogs.h"
#include "tests/ui/BrowserFixture.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/support/WxTest.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/gauge.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <sstream>
#include <sys/wait.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

const std::string kSamples = PT_BINARY_DIR "/samples";

// Runs fn inside the next modal dialog that opens over the browser.
void InNextModal(std::function<void(wxDialog&)> fn) {
    wxTheApp->CallAfter([fn] {
        ptest::PumpFor(std::chrono::milliseconds(50));
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = ptest::WxCast<wxDialog>(w);
                d && d->IsModal() && d != CLibraryDlg::GetOpen()) {
                fn(*d);
                return;
            }
        ADD_FAILURE() << "no modal dialog";
    });
}

std::string PdfText(const std::string& pdf) {
    return ptest::RunShell("pdftotext -raw " + ptest::ShellQuote(pdf) + " - 2>/dev/null").output;
}

// The browser tests' set-up (module globals, a host without a window, the dialog run modally).
class PrintGuiTest : public browsertest::BrowserTest {
protected:
    // A folder of copies of the first n sample drawings, registered as a Directory.
    Directory* AddSampleFolder(int n) {
        int copied = 0;
        std::vector<fs::path> names;
        for (const auto& e : fs::directory_iterator(kSamples))
            if (e.path().extension() == ".dwg")
                names.push_back(e.path());
        std::sort(names.begin(), names.end());
        for (const fs::path& p : names)
            if (copied++ < n)
                fs::copy_file(p, folder.path() / p.filename());
        auto pDirectory = std::make_unique<Directory>();
        pDirectory->m_strPath = folder.path().string();
        pDirectory->m_strDescription = "Parts";
        g_directories->push_back(std::move(pDirectory));
        return g_directories->back().get();
    }

    // Presses Print and answers the print window with a PDF file; before runs first inside it.
    void PrintTo(CLibraryDlg& dlg, const std::string& pdf, std::function<void()> before = {}) {
        InNextModal([pdf, before](wxDialog& d) {
            auto& print = static_cast<CPrintDlg&>(d);
            EXPECT_EQ(print.GetTitle(), "Print");
            EXPECT_EQ(print.m_choicePrinter->GetString(0), CPrintDlg::kPdfEntry);
            print.m_choicePrinter->SetSelection(0);
            print.m_editFile->SetValue(pdf);
            if (before)
                before();
            browsertest::Click(print.FindWindow(wxID_OK));
        });
        browsertest::Click(dlg.FindWindow(IDC_PRINT));
    }

    ptest::TempDir folder, out;
};

TEST_F(PrintGuiTest, PrintToAPdfFileGivesPtdwgsCatalogAndADeletedDrawingStillPrints) {
    Directory* d = AddSampleFolder(20);
    RunDialog([&](CLibraryDlg& dlg) {
        ASSERT_TRUE(WaitLoaded(dlg, d));
        // Not loaded: said, and no print window.
        d->m_bScanned = 0;
        browsertest::Click(dlg.FindWindow(IDC_PRINT));
        d->m_bScanned = 1;
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0],
                  "Partorium: The directory is not done loading. Please try again later.");

        PrintTo(dlg, out.file("dialog.pdf"));
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[1], "Partorium: Done Printing");

        // The same folder from the command line: the same pages.
        const std::string cmd = std::string(PT_BINARY_DIR) + "/apps/ptdwg/ptdwg catalog '" +
                                folder.path().string() + "' '" + out.file("ptdwg.pdf") + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);

        // A drawing deleted after loading prints with the pane's picture.
        fs::remove(folder.path() / "bolt-m10.dwg");
        PrintTo(dlg, out.file("deleted.pdf"));
        EXPECT_EQ(messages.back(), "Partorium: Done Printing");
    });
    const std::string text = PdfText(out.file("dialog.pdf"));
    EXPECT_NE(text.find("Partorium 3.17\n" + folder.path().string() + "\n"), std::string::npos);
    EXPECT_NE(text.find("\nbolt-m10 "), std::string::npos) << text;
    EXPECT_EQ(PdfText(out.file("ptdwg.pdf")), text);
    EXPECT_NE(PdfText(out.file("deleted.pdf")).find("\nbolt-m10 "), std::string::npos);
}

TEST_F(PrintGuiTest, CancelInTheProgressWindowStopsAtTheNextEntryAndLeavesNoFile) {
    Directory* d = AddSampleFolder(30);
    RunDialog([&](CLibraryDlg& dlg) {
        ASSERT_TRUE(WaitLoaded(dlg, d));
        // Pressed while the catalog prints, once a few entries are out. A timer, not a
        // re-posted call: the progress window's yield would run such a call for ever.
        wxTimer poll;
        poll.Bind(wxEVT_TIMER, [&poll](wxTimerEvent&) {
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* p = dynamic_cast<CPrintProgressDlg*>(w)) {
                    EXPECT_EQ(p->GetTitle(), CPrintProgressDlg::kCaption);
                    EXPECT_EQ(p->m_gauge->GetRange(), 30);
                    if (p->m_gauge->GetValue() >= 3) {
                        poll.Stop();
                        browsertest::Click(p->m_btnCancel);
                    }
                }
        });
        PrintTo(dlg, out.file("cancelled.pdf"), [&] { poll.Start(5); });
    });
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_FALSE(fs::exists(out.file("cancelled.pdf")));
    EXPECT_TRUE(fs::is_empty(out.path()));
}

} // namespace
