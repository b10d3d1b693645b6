// The browser kept busy for a long time: a folder of thousands of drawings (hard links of the
// sample library, so no disk is used) and a few small ones, while each round opens the dialog,
// selects the folders, types in quick find, sorts, switches the views, deletes and re-adds a
// folder and closes the dialog. No crash, no deadlock (every wait ends), and the resident size
// stays flat after the first round. Not in the default run: `ctest -C soak -L slow`.
//   PT_SOAK_DRAWINGS (default 5000) and PT_SOAK_ROUNDS (default 1000) set the size.
#include "tests/support/Process.h"
#include "tests/ui/BrowserFixture.h"

#include <cstdio>
#include <fstream>

using namespace browsertest;

namespace {

int EnvInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

std::string s_readdFolder;
bool ChooseReaddFolder(wxWindow*, const std::string&, std::string& chosen) {
    chosen = s_readdFolder;
    return true;
}

using SoakTest = BrowserTest;

TEST_F(SoakTest, BrowserOnThousandsOfDrawingsStaysUpAndFlat) {
    const int nDrawings = EnvInt("PT_SOAK_DRAWINGS", 5000);
    const int nRounds = EnvInt("PT_SOAK_ROUNDS", 1000);
    std::vector<fs::path> samples;
    for (const auto& e : fs::directory_iterator(fs::path(PT_BINARY_DIR) / "samples"))
        if (e.path().extension() == ".dwg")
            samples.push_back(e.path());
    std::sort(samples.begin(), samples.end());
    ASSERT_FALSE(samples.empty());

    auto addFolder = [&](const std::string& description, int count) {
        auto& dir = folders.emplace_back();
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "P%05d.dwg", i);
            fs::create_hard_link(samples[std::size_t(i) % samples.size()], dir.path() / name);
        }
        auto d = std::make_unique<Directory>();
        d->m_strPath = dir.path().string();
        d->m_strDescription = description;
        g_directories->push_back(std::move(d));
        return g_directories->back().get();
    };
    Directory* big = addFolder("Big", nDrawings);
    addFolder("Small A", 20);
    addFolder("Small B", 20);
    s_readdFolder = folders.back().path().string();
    const ChooseFolderFn chooser = g_pfnChooseFolder;
    g_pfnChooseFolder = &ChooseReaddFolder;
    g_pCurrentDirectory = big;
    answer = win::IDYES;

    std::vector<long> rss;
    const char* finds[] = {"P", "P0", "P01", "P012", "", "ZZZ", ""};
    for (int round = 0; round < nRounds; ++round) {
        bool ok = true;
        auto check = [&](bool done, const char* what) {
            if (!done && ok)
                ADD_FAILURE() << "round " << round + 1 << ": " << what;
            ok = ok && done;
        };
        RunDialog([&](CLibraryDlg& dlg) {
            // every folder in turn, the big one last, loaded whole (from the cache after the
            // first round)
            for (int row = dlg.DirectoryList()->GetItemCount() - 1; row >= 0; --row) {
                SelectRow(dlg.DirectoryList(), row);
                PumpFor(5);
            }
            SelectRow(dlg.DirectoryList(), 0);
            Directory* first = dlg.DirectoryList()->GetDirectory(0);
            // The first round reads every drawing (over 20 s for 5,000 on a busy machine);
            // later ones confirm them from the cache.
            check(WaitLoaded(dlg, first, round == 0 ? 300000 : 20000), "the folder is not loaded");
            auto* find = Control<wxTextCtrl>(dlg, IDC_QUICK_FIND);
            for (const char* text : finds) {
                find->SetValue(text);
                PumpFor(2);
            }
            for (int view : {3, 0, 1, 2, 3}) {
                dlg.Blocks().SetView(view);
                PumpFor(5);
            }
            for (int column = 0; column < 4; ++column)
                ClickColumn(dlg.BlockList(), (column + round) % 4);
            // the last folder deleted and added again
            const std::size_t n = g_directories->size();
            SelectRow(dlg.DirectoryList(), int(n) - 1);
            Click(dlg.FindWindow(IDC_DIR_DELETE));
            check(Pump([n] { return g_directories->size() == n - 1; }), "not deleted");
            Click(dlg.FindWindow(IDC_DIR_ADD));
            check(Pump([n] { return g_directories->size() == n; }), "not added again");
        });
        ASSERT_TRUE(ok);
        messages.clear();
        output.clear();
        rss.push_back(ptest::ResidentKiB());
        if (round % 10 == 0 || round + 1 == nRounds)
            std::printf("soak: round %d: %ld KiB\n", round + 1, rss.back());
    }
    g_pfnChooseFolder = chooser;

    const long afterFirst = rss.front();
    const long highest = *std::max_element(rss.begin(), rss.end());
    std::printf("soak: %d drawings, %d rounds; resident KiB after round 1: %ld, highest: %ld, "
                "last: %ld\n",
                nDrawings, nRounds, afterFirst, highest, rss.back());
    if (nRounds >= 3) {
        // Flat after the first pass: the second half of the rounds adds nothing to the first.
        const long half = rss[rss.size() / 2];
        EXPECT_LE(rss.back() - half, std::max(16L * 1024, half / 20))
            << "resident size grows: " << half << " KiB at round " << rss.size() / 2 + 1
            << ", " << rss.back() << " KiB at the end";
    }
}

} // namespace
