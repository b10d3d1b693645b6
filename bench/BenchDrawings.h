#pragma once
// Where the benchmarks that read real drawings find them: the folder named by the
// PT_TEST_DRAWINGS environment variable (as for the tests). Each says where it looked and
// what to do when the folder is missing.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace benchdrawings {

// The folder ("" when PT_TEST_DRAWINGS is unset).
inline std::string Dir() {
    const char* env = std::getenv("PT_TEST_DRAWINGS");
    return env ? env : "";
}

// Whether the folder holds the drawings; if not, says so once on stderr.
inline bool Available() {
    const std::string dir = Dir();
    std::error_code ec;
    const bool ok = !dir.empty() && std::filesystem::is_regular_file(
                                        std::filesystem::path(dir) / "MANIFEST.tsv", ec);
    static bool told = false;
    if (!ok && !told) {
        told = true;
        std::fprintf(stderr,
                     "the real drawings are read from PT_TEST_DRAWINGS (%s), which holds none: "
                     "run scripts/fetch-drawings.sh and set PT_TEST_DRAWINGS to the folder it "
                     "prints\n",
                     dir.empty() ? "not set" : dir.c_str());
    }
    return ok;
}

inline std::string Missing() {
    return "no real drawings in PT_TEST_DRAWINGS (" +
           (Dir().empty() ? std::string("not set") : Dir()) + "): run scripts/fetch-drawings.sh";
}

} // namespace benchdrawings
