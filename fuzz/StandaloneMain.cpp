// Runs a fuzz target's entry point over every file of the folders (or files) given, so that
// the seed corpus is a regression test of the ordinary build. "--real-drawings" adds the
// folder named by PT_TEST_DRAWINGS; when it is missing the rest still runs and the program
// exits with 77 (ctest's "skipped"), or fails when PT_REQUIRE_TEST_DRAWINGS is set.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

static void RunOne(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
}

int main(int argc, char** argv) {
    std::vector<std::filesystem::path> inputs;
    bool drawingsMissing = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--real-drawings") != 0) {
            inputs.emplace_back(argv[i]);
            continue;
        }
        const char* dir = std::getenv("PT_TEST_DRAWINGS");
        std::error_code ec;
        if (dir && *dir &&
            std::filesystem::is_regular_file(std::filesystem::path(dir) / "MANIFEST.tsv", ec))
            inputs.emplace_back(dir);
        else
            drawingsMissing = true;
    }
    size_t count = 0;
    for (const std::filesystem::path& p : inputs) {
        std::error_code ec;
        if (std::filesystem::is_directory(p, ec)) {
            for (auto& e : std::filesystem::recursive_directory_iterator(p, ec))
                if (e.is_regular_file()) {
                    RunOne(e.path());
                    ++count;
                }
        } else if (std::filesystem::is_regular_file(p, ec)) {
            RunOne(p);
            ++count;
        }
    }
    std::printf("%zu inputs run\n", count);
    if (drawingsMissing) {
        const char* dir = std::getenv("PT_TEST_DRAWINGS");
        std::printf("SKIPPED the real drawings (%s%s): run scripts/fetch-drawings.sh, or set "
                    "PT_TEST_DRAWINGS to a folder of them\n",
                    dir && *dir ? "no MANIFEST.tsv in PT_TEST_DRAWINGS="
                                : "PT_TEST_DRAWINGS is not set",
                    dir && *dir ? dir : "");
        const char* required = std::getenv("PT_REQUIRE_TEST_DRAWINGS");
        return required && *required && std::strcmp(required, "0") != 0 ? 1 : 77;
    }
    // An empty corpus means the test was set up wrongly.
    return count ? 0 : 1;
}
