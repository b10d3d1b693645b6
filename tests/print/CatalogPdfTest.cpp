// `ptdwg catalog` as a librarian uses it: a PDF whose text a viewer finds, its pages, and what
// happens with drawings or outputs that are not as they should be.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "src/drawing/BlockFile.h"
#include "src/library/Block.h"
#include "src/library/Directory.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using ptest::TempDir;

namespace {

// The tests read this folder in place; those that need a damaged or smaller library build one in a
// temporary folder.
const std::string kSamples = PT_BINARY_DIR "/samples";

using Result = ptest::ProcessResult;

Result RunTool(const std::string& program, const std::vector<std::string>& args) {
    return ptest::RunProgram(program, args);
}

// Runs the tool from the build tree, with the subcommand put before the caller's arguments.
Result Catalog(const std::vector<std::string>& args) {
    std::vector<std::string> all{"catalog"};
    all.insert(all.end(), args.begin(), args.end());
    return RunTool(PT_BINARY_DIR "/apps/ptdwg/ptdwg", all);
}

// The PDF's text with every run of white space made one space, as a reader searches it.
std::string PdfText(const std::string& pdf) {
    // "-raw" keeps the text in the order it was drawn, which the searches for neighbouring words
    // need, and "-" sends it to standard output.
    const Result r = RunTool("pdftotext", {"-raw", pdf, "-"});
    std::string flat;
    for (char c : r.output) {
        const bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f';
        // Leading white space is dropped, but a run at the end leaves one space: "a\n\nb\f"
        // becomes "a b ". Searches for " name " therefore still match a name that ends the
        // document.
        if (space && (flat.empty() || flat.back() == ' '))
            continue;
        flat += space ? ' ' : c;
    }
    return flat;
}

int PdfPages(const std::string& pdf) {
    const Result r = RunTool("pdfinfo", {pdf});
    const std::size_t at = r.output.find("Pages:");
    // The 6 skips "Pages:" itself and atoi skips the blanks after it. -1 stands for output without
    // that line and can equal no real page count.
    return at == std::string::npos ? -1 : std::atoi(r.output.c_str() + at + 6);
}

TEST(CatalogPdf, TheSampleLibraryCatalogHoldsEveryNameAndDescriptionAsText) {
    TempDir out;
    const Result r = Catalog({kSamples, out.file("samples.pdf")});
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string text = PdfText(out.file("samples.pdf"));
    EXPECT_NE(text.find("Partorium 3.17 " + kSamples), std::string::npos) << text.substr(0, 200);

    // What the browser would read of each drawing.
    Directory directory;
    // A directory with just its path is enough for reading drawings one by one, so the expected
    // texts come from the library's own reader rather than from a fixed list.
    directory.m_strPath = kSamples;
    int count = 0;
    for (const auto& entry : fs::directory_iterator(kSamples)) {
        if (entry.path().extension() != ".dwg")
            continue;
        ++count;
        Block block;
        block.m_strName = entry.path().stem().string();
        ApplyBlockFile(directory, block, ReadBlockFile(directory, block));
        // The spaces make this a whole-word search, so a name that is merely part of a longer one
        // does not count.
        EXPECT_NE(text.find(" " + block.m_strName + " "), std::string::npos) << block.m_strName;
        if (!block.m_strDescription.empty()) {
            EXPECT_NE(text.find(block.m_strDescription), std::string::npos)
                << block.m_strDescription;
        }
    }
    // Keeps the loop from passing on an empty folder, and makes sure the catalog runs over more
    // than two pages.
    ASSERT_GT(count, 30);
    // Fifteen entries fit an A4 page at 600 dpi below the header band.
    EXPECT_EQ(PdfPages(out.file("samples.pdf")), (count + 14) / 15);
    // Sorted by name, as the block pane shows them first.
    EXPECT_LT(text.find(" bolt-m10 "), text.find(" door-700 "));
    EXPECT_LT(text.find(" door-700 "), text.find(" window-900 "));
}

TEST(CatalogPdf, AnEmptyFolderGivesOnePageWithTheHeaderBandOnly) {
    TempDir folder, out;
    const Result r = Catalog({folder.path().string(), out.file("empty.pdf"), "--paper", "letter"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(PdfPages(out.file("empty.pdf")), 1);
    // Compared as a whole, so stray text would fail it; the final space is what PdfText leaves of
    // the white space at the end.
    EXPECT_EQ(PdfText(out.file("empty.pdf")), "Partorium 3.17 " + folder.path().string() + " ");
    const Result info = RunTool("pdfinfo", {out.file("empty.pdf")});
    // Letter paper is 8.5 by 11 inches, at 72 points an inch.
    EXPECT_NE(info.output.find("612 x 792 pts"), std::string::npos) << info.output;
}

TEST(CatalogPdf, AnUnreadableDrawingIsNamedAndStillHasItsEntry) {
    TempDir folder, out;
    // A good drawing beside the broken one shows that the run carries on; the status stays 0 and
    // the broken file is reported by its path.
    fs::copy_file(kSamples + "/bolt-m10.dwg", folder.file("bolt-m10.dwg"));
    std::ofstream(folder.file("broken.dwg")) << "not a drawing at all";
    const Result r = Catalog({folder.path().string(), out.file("c.pdf")});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(folder.file("broken.dwg")), std::string::npos) << r.output;
    const std::string text = PdfText(out.file("c.pdf"));
    EXPECT_NE(text.find(" bolt-m10 "), std::string::npos);
    EXPECT_NE(text.find(" broken "), std::string::npos);
}

TEST(CatalogPdf, AnOutputThatCannotBeWrittenIsSaidAndLeavesNoFile) {
    TempDir out;
    const std::string missing = out.file("no/such/folder/c.pdf");
    Result r = Catalog({kSamples, missing});
    // Status 1 means the work failed, while 2 is kept for bad arguments. The missing parent
    // folders are not created.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("cannot write " + missing), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(missing));

    // A folder named like the output is not replaced.
    fs::create_directory(out.file("taken.pdf"));
    r = Catalog({kSamples, out.file("taken.pdf")});
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_TRUE(fs::is_directory(out.file("taken.pdf")));
    EXPECT_TRUE(fs::is_empty(out.path() / "taken.pdf"));
    // Nothing half-written is left beside it.
    int files = 0;
    // Counts regular files, because the folder taken.pdf itself is expected to remain.
    for (const auto& e : fs::directory_iterator(out.path()))
        files += e.is_regular_file();
    EXPECT_EQ(files, 0);
}

TEST(CatalogPdf, AFileThatCannotGrowAnyMoreIsSaidAndLeavesNothingBehind) {
    // A file size limit stands in for a full disk: writes fail part way through the PDF.
    TempDir out;
    // The shell takes the tool's path as $0 and the rest as $@. Ignoring XFSZ carries over through
    // exec, so a write past the limit returns an error the tool can report instead of a signal
    // that kills it.
    const Result r = RunTool("sh", {"-c", "trap '' XFSZ; ulimit -f 16; exec \"$0\" \"$@\"",
                                    PT_BINARY_DIR "/apps/ptdwg/ptdwg", "catalog", kSamples,
                                    out.file("big.pdf")});
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("File too large"), std::string::npos) << r.output;
    EXPECT_TRUE(fs::is_empty(out.path())) << "a temporary or partial file was left";
}

TEST(CatalogPdf, BadArgumentsAreRefusedWithTheUsage) {
    TempDir out;
    // "6OO" is spelt with letters, so a parser that stopped after the 6 would be caught. The
    // others are a dpi that is too low, an unknown paper, an unknown option and a missing output.
    const std::vector<std::vector<std::string>> cases = {
        {kSamples, out.file("a.pdf"), "--dpi", "6OO"},
        {kSamples, out.file("a.pdf"), "--dpi", "10"},
        {kSamples, out.file("a.pdf"), "--paper", "A3"},
        {kSamples, out.file("a.pdf"), "--colour"},
        {kSamples},
    };
    for (const auto& args : cases) {
        const Result r = Catalog(args);
        EXPECT_EQ(r.status, 2) << args.back() << ": " << r.output;
        EXPECT_FALSE(fs::exists(out.file("a.pdf")));
    }
    // The arguments are well formed here, so this is a failure of the work, status 1, and not a
    // usage error.
    const Result notFolder = Catalog({kSamples + "/bolt-m10.dwg", out.file("a.pdf")});
    EXPECT_EQ(notFolder.status, 1);
    EXPECT_NE(notFolder.output.find("not a folder"), std::string::npos);
}

} // namespace
