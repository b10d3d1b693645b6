// Runs a fuzz target's entry point over every file of the folders (or files) given, so that
// the seed corpus is a regression test of the ordinary build.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

static void RunOne(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
}

int main(int argc, char** argv) {
    size_t count = 0;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path p(argv[i]);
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
    // An empty corpus means the test was set up wrongly.
    std::printf("%zu inputs run\n", count);
    return count ? 0 : 1;
}
