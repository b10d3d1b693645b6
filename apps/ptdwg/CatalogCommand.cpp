// ptdwg catalog FOLDER OUT.pdf [--paper A4|Letter] [--dpi N]: the printed catalog of one
// library folder as a PDF, laid out as the browser's Print button lays it out.
#include "apps/ptdwg/Commands.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/FileFind.h"
#include "platform/win/FileStatus.h"
#include "platform/win/Path.h"
#include "src/drawing/BlockFile.h"
#include "src/library/Block.h"
#include "src/library/Directory.h"
#include "src/print/PdfCatalogDevice.h"
#include "src/print/PrintCatalog.h"

namespace {

// Turns the drawings of one folder into a printed PDF catalog and reports the outcome as an exit
// status: 2 for bad arguments, 1 when the folder or the output fails, 0 when the catalog is done.
// The arguments are checked before the folder is looked at. Then a Directory is filled with one
// Block per file found, and PrintCatalog gets sorted pointers to those blocks. The Directory owns
// the blocks, so it must outlive the print job.
int CatalogUsage() {
    std::fputs("usage: ptdwg catalog FOLDER OUT.pdf [--paper A4|Letter] [--dpi N]\n", stderr);
    return 2;
}

// Cuts at the last dot only, so "a.b.dwg" becomes "a.b"; a name without a dot comes back whole.
std::string TitleOf(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

} // namespace

int RunCatalog(int argc, char** argv) {
    if (argc < 4)
        return CatalogUsage();
    // Dates as the user reads them; numbers stay locale-free.
    std::setlocale(LC_TIME, "");
    std::string folder = argv[2];
    const std::string output = argv[3];
    PaperSize paper = PaperSize::A4;
    int dpi = 600;
    for (int i = 4; i < argc; ++i) {
        // An option given as the last word, with no value after it, fails this test and ends in
        // the usage text.
        if (!std::strcmp(argv[i], "--paper") && i + 1 < argc) {
            if (!ParsePaperSize(argv[++i], paper)) {
                std::fprintf(stderr, "ptdwg: not a paper size (A4 or Letter): %s\n", argv[i]);
                return 2;
            }
        } else if (!std::strcmp(argv[i], "--dpi") && i + 1 < argc) {
            const char* text = argv[++i];
            const char* end = text + std::strlen(text);
            const auto [p, ec] = std::from_chars(text, end, dpi);
            // Parsing stops at the first character that is no digit, so the end is compared too:
            // "300x" yields 300 but is refused.
            if (ec != std::errc() || p != end || dpi < PdfCatalogDevice::kMinDpi ||
                dpi > PdfCatalogDevice::kMaxDpi) {
                std::fprintf(stderr, "ptdwg: --dpi takes a whole number from %d to %d: %s\n",
                             PdfCatalogDevice::kMinDpi, PdfCatalogDevice::kMaxDpi, text);
                return 2;
            }
        } else {
            return CatalogUsage();
        }
    }
    // "lib//" becomes "lib", while the size test keeps a lone "/" as the root folder.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    win::CFileStatus status;
    if (!win::GetStatus(folder, status) || !(status.m_attribute & win::kAttrDirectory)) {
        std::fprintf(stderr, "ptdwg: %s: not a folder\n", folder.c_str());
        return 1;
    }

    // The folder as the browser would show it after loading, sorted by name.
    auto directory = std::make_unique<Directory>();
    directory->m_strPath = folder;
    for (const win::FoundFile& file : win::FindFiles(win::PathJoin(folder, "*.dwg"))) {
        auto block = std::make_unique<Block>();
        block->m_strName = TitleOf(file.m_strName);
        block->m_status = file.m_status;
        // The folder path and block name must be set by now, as ReadBlockFile gets nothing else to
        // find the file by. A failure here only warns: the block is still listed and the exit
        // status is unaffected.
        if (!ApplyBlockFile(*directory, *block, ReadBlockFile(*directory, *block)))
            std::fprintf(stderr, "ptdwg: %s: no picture could be read; its entry shows the placeholder\n",
                         file.m_strPath.c_str());
        block->m_bLoaded = 1;
        directory->m_blocks.push_back(std::move(block));
    }
    directory->m_bScanned = 1;
    CatalogJob job;
    job.directory = directory.get();
    for (auto& block : directory->m_blocks)
        job.rows.push_back(block.get());
    // Names that differ only in case compare equal and keep the order in which the files were
    // found.
    std::stable_sort(job.rows.begin(), job.rows.end(), [](const Block* a, const Block* b) {
        return win::CompareNoCase(a->m_strName, b->m_strName) < 0;
    });
    bool bReported = false;
    std::string last;
    // The callback holds references to last and bReported, so both must live until PrintCatalog
    // returns. A line equal to the one just before it is not printed again.
    job.message = [&](const std::string& text) {
        // On a terminal the reason (the last line) says more than the print system's words.
        const std::size_t nl = text.rfind('\n');
        const std::string line = nl == std::string::npos ? text : text.substr(nl + 1);
        if (line != last)
            std::fprintf(stderr, "ptdwg: %s\n", line.c_str());
        last = line;
        bReported = true;
    };
    PdfCatalogDevice device(output, paper, dpi);
    const CatalogResult result = PrintCatalog(device, job);
    if (result != CatalogResult::Done) {
        // The general message appears only if the callback has not already given a reason.
        if (!bReported)
            std::fprintf(stderr, "ptdwg: %s: the catalog was not written\n", output.c_str());
        return 1;
    }
    return 0;
}
