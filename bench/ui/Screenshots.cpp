// Pictures of the browser on a library, one per view of the block pane:
//     ui_screenshots LIBRARY_FOLDER OUTPUT_FOLDER
#include "bench/ui/BrowserHarness.h"

#include "src/ui/ViewButton.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/listctrl.h>

#include <cstdlib>
#include <filesystem>

using namespace browserharness;

namespace {

bool Capture(wxWindow& window, const std::string& path) {
    window.Raise();
    window.Update();
    Pump([] { return false; }, 300);
    // The inside of the window: a window manager's frame is not ours to draw.
    const wxSize size = window.GetClientSize();
    wxBitmap bitmap(size);
    {
        wxWindowDC source(&window);
        wxMemoryDC target(bitmap);
        target.Blit(0, 0, size.x, size.y, &source, 0, 0);
    }
    return bitmap.ConvertToImage().SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s LIBRARY_FOLDER OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    setenv("GTK_OVERLAY_SCROLLING", "0", 1);
    if (!StartWx(argc, argv))
        return 1;
    wxInitAllImageHandlers();
    const std::filesystem::path profile =
        std::filesystem::temp_directory_path() / ("ptshots" + std::to_string(::getpid()));
    std::filesystem::create_directories(profile);
    StartModule(profile.string());
    Directory* library = AddDirectory(argv[1], "Sample Library");
    AddDirectory(std::string(argv[1]) + "/ZELLIB", "Side Files");
    g_pCurrentDirectory = library;
    int failures = 0;
    RunDialog([&](CLibraryDlg& dlg) {
        dlg.Show();
        if (!Pump([&] { return LoaderIdle(library); }, 60000)) {
            std::fprintf(stderr, "the library did not load\n");
            ++failures;
            return;
        }
        static const char* const kNames[] = {"large-icons", "small-icons", "list", "report"};
        // At the default size, then larger, as a user who resized it sees it.
        for (const char* suffix : {"", "-larger"}) {
            if (*suffix) {
                // As much wider as the test server's screen leaves room for, and centred on
                // it so that none of it is off the screen.
                const wxSize wanted = dlg.GetClientSize() + wxSize(200, 240);
                dlg.SetClientSize(wanted);
                dlg.Centre();
                // Without a window manager the toolkit takes the new size in its own time.
                Pump([&] { return dlg.GetClientSize() == wanted; }, 3000);
                dlg.Refresh();
                Pump([] { return false; }, 1000);
            }
            for (int nView = 0; nView < 4; ++nView) {
                dlg.Blocks().SetView(nView);
                const long nRow = std::min(2L, long(dlg.BlockList()->GetItemCount()) - 1);
                if (nRow >= 0)
                    dlg.Blocks().SelectRow(nRow);
                const std::string path =
                    (std::filesystem::path(argv[2]) /
                     (std::string("browser-") + kNames[nView] + suffix + ".png"))
                        .string();
                if (!Capture(dlg, path))
                    ++failures;
                else
                    std::printf("%s\n", path.c_str());
            }
        }
    });
    StopModule();
    std::filesystem::remove_all(profile);
    wxEntryCleanup();
    return failures == 0 ? 0 : 1;
}
