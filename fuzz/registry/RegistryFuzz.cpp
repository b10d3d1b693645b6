// Input: a store file. A damaged store must read as empty and stay as it is; a sound one must
// take a change and still read back whole, the change included.
#include "platform/win/Registry.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

using namespace win;

namespace {

// Besides making the folder once, the first call points the registry at the store file, so it has
// to come before any registry call.
std::string StoreFile() {
    static std::string path = [] {
        // TMPDIR=/dev/shm keeps the many synced writes off the disk in long runs.
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_registry.XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        const char* dir = pattern.c_str();
        std::string file = std::string(dir) + "/registry.reg";
        SetRegistryStorePath(file);
        static std::string folder = dir;
        // The lock file beside the store goes too, since rmdir removes only an empty folder.
        std::atexit([] {
            ::unlink((folder + "/registry.reg").c_str());
            ::unlink((folder + "/registry.reg.lock").c_str());
            ::rmdir(folder.c_str());
        });
        return file;
    }();
    return path;
}

// Aborting makes the fuzzer keep the input as a crash; the message tells which rule failed.
void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// Opened as binary so that the bytes compare exactly with the input.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The first key named in the input, as a root and a path below it.
bool FirstKey(std::string_view input, HKEY& root, std::string& subKey) {
    const std::pair<const char*, HKEY> roots[] = {{"HKEY_LOCAL_MACHINE\\", HKEY_LOCAL_MACHINE},
                                                  {"HKEY_CURRENT_USER\\", HKEY_CURRENT_USER},
                                                  {"HKEY_USERS\\", HKEY_USERS}};
    // Roots are tried in table order, not by position in the input: a local machine key is taken
    // even if a current user key stands before it. A root without a closing bracket after it is
    // passed over.
    for (const auto& [name, key] : roots) {
        size_t at = input.find(std::string("[") + name);
        if (at == std::string_view::npos)
            continue;
        // Skips the bracket and the root's name with its backslash. For
        // "[HKEY_CURRENT_USER\Software\A]" that is 1 + 18 characters, leaving "Software\A".
        size_t start = at + 1 + std::strlen(name);
        size_t end = input.find(']', start);
        if (end == std::string_view::npos)
            continue;
        root = key;
        // Going through c_str cuts the path at a NUL, as the registry calls would see it.
        subKey = std::string(input.substr(start, end - start)).c_str();
        return true;
    }
    // The outputs are untouched here, so the caller's defaults stand.
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string file = StoreFile();
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, input.data(), input.size()) != static_cast<ssize_t>(input.size()))
        std::abort();
    ::close(fd);

    // Asked before anything is changed; the checks below depend on which kind of store the input
    // was.
    const bool damaged = !RegistryStoreProblem().empty();
    HKEY root = HKEY_LOCAL_MACHINE;
    std::string subKey = "Software\\Fuzz";
    FirstKey(input, root, subKey);

    HKEY key = nullptr;
    // Failing to open is fine in either case, as the key may not exist. What is checked is a
    // success on a damaged store.
    if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
        // Only a root itself (an empty path) exists whatever the store holds.
        Check(!damaged || subKey.find_first_not_of('\\') == std::string::npos,
              "a damaged store opened a key");
        char buffer[64];
        DWORD type = 0, bytes = sizeof buffer, subkeys = 0, values = 0;
        // The results are not looked at: a value may be absent or larger than the buffer. The
        // calls are here to run the readers over whatever the store holds.
        RegQueryValueExA(key, "", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes);
        RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                         nullptr, nullptr, nullptr, nullptr);
        RegCloseKey(key);
    }

    DWORD disposition = 0;
    LONG rc = RegCreateKeyExA(root, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              &disposition);
    if (damaged) {
        // The path may be refused as invalid as well as the store as corrupt, so either code will
        // do.
        Check(rc == ERROR_REGISTRY_CORRUPT || rc == ERROR_INVALID_PARAMETER, "created in damage");
        Check(ReadFile(file) == input, "a damaged store was changed");
        return 0;
    }
    if (rc != ERROR_SUCCESS)
        return 0; // a path that no key may have
    // Four different bytes, so a number cut short or with its bytes swapped cannot compare equal.
    const DWORD number = 0x12345678;
    // Quotes and a backslash are what the text form must escape to read back the same.
    const char text[] = "fuzz \"text\" \\ value";
    if (RegSetValueExA(key, "FuzzNumber", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                       4) == ERROR_SUCCESS &&
        RegSetValueExA(key, "FuzzText", 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                       sizeof text) == ERROR_SUCCESS) {
        // The store now holds the input's keys and the two new values, and must still parse as a
        // whole.
        Check(RegistryStoreProblem().empty(), "the rewritten store does not read back");
        DWORD back = 0, bytes = 4;
        // Value names ignore case, so the lower-case name must find the value set as "FuzzNumber".
        Check(RegQueryValueExA(key, "fuzznumber", nullptr, nullptr, reinterpret_cast<BYTE*>(&back),
                               &bytes) == ERROR_SUCCESS &&
                  back == number,
              "number reads back");
        // Exactly as large as the text with its terminator, which the stored size counts too; a
        // reader wanting one byte more would fail.
        char buffer[sizeof text];
        bytes = sizeof buffer;
        Check(RegQueryValueExA(key, "FuzzText", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer),
                               &bytes) == ERROR_SUCCESS &&
                  bytes == sizeof text && std::memcmp(buffer, text, sizeof text) == 0,
              "text reads back");
        // Writing the same store again changes nothing: the text form is stable.
        std::string once = ReadFile(file);
        // Sets the number it already has, so the file must come out byte for byte the same.
        RegSetValueExA(key, "FuzzNumber", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4);
        Check(ReadFile(file) == once, "the text form is not stable");
    }
    RegCloseKey(key);
    return 0;
}
