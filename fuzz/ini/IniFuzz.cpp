// Input: a section name line, a key name line, then the file's contents. Every read must stay
// inside its buffer, and a write must read back and keep the rest of the file readable.
#include "platform/win/IniFile.h"
#include "platform/win/Path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

using win::DWORD;

namespace {

// The lambda initialises a static, so the folder is made on the first call and each later input
// reuses the same path.
std::string TempFile() {
    static std::string path = [] {
        // TMPDIR=/dev/shm keeps the many synced writes off the disk in long runs.
        const char* tmp = std::getenv("TMPDIR");
        // mkdtemp replaces the six X's in place, so the pattern has to be a writable string that
        // ends in them.
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_ini.XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        const char* dir = pattern.c_str();
        // The exit handler captures nothing and so needs a static to reach. Being constructed
        // before the handler is registered, it is destroyed after the handler has run.
        static std::string folder = dir;
        std::atexit([] {
            ::unlink((folder + "/t.ini").c_str());
            ::rmdir(folder.c_str());
        });
        return folder + "/t.ini";
    }();
    return path;
}

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// Takes one line off the front of the input and leaves the rest in place: "a\nb=1" returns "a" and
// leaves "b=1". With no newline the whole input is the line and nothing remains.
std::string_view NextLine(std::string_view& input) {
    size_t nl = input.find('\n');
    std::string_view line = input.substr(0, nl);
    input.remove_prefix(nl == std::string_view::npos ? input.size() : nl + 1);
    return line;
}

// Reads into a buffer one byte longer than the size it passes on. The extra byte holds a marker,
// so a write one past the end shows up. Callers get the text up to the returned count, or an empty
// string for size 0.
std::string Read(const char* section, const char* key, const std::string& file, DWORD size) {
    std::vector<char> buffer(size + 1, '\x5a');
    DWORD n = win::GetPrivateProfileString(section, key, "dflt", buffer.data(), size, file.c_str());
    Check(buffer[size] == '\x5a', "wrote past the buffer");
    // With no room there is not even a terminator to look at; the marker was the whole test.
    if (size == 0)
        return {};
    // The count leaves out the terminator, so it must stay below the size: for size 1 it can only
    // be 0.
    Check(n < size, "count beyond the buffer");
    Check(buffer[n] == '\0', "not terminated");
    return std::string(buffer.data(), n);
}

// Raw bytes, read without the profile functions, so that two states of the file can be compared
// exactly. A file that cannot be opened gives an empty string.
std::string Contents(const std::string& file) {
    std::string data;
    int fd = ::open(file.c_str(), O_RDONLY);
    char buffer[4096];
    for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        data.append(buffer, static_cast<size_t>(n));
    if (fd >= 0)
        ::close(fd);
    return data;
}

void Restore(const std::string& file, const std::string& data) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size()))
        std::abort();
    ::close(fd);
}

// Adds and changes keys in two sections, deletes a key (null value), writes it again and finally
// deletes a section (null key). The caller runs this twice from the same starting bytes, so it
// must depend on nothing but its arguments and the file.
void RunWrites(const std::string& section, const std::string& key, const std::string& file) {
    const char* f = file.c_str();
    win::WritePrivateProfileString(section.c_str(), key.c_str(), "b1", f);
    win::WritePrivateProfileString(section.c_str(), "k2", "b2", f);
    win::WritePrivateProfileString("Other Section", "k", "z", f);
    win::WritePrivateProfileString(section.c_str(), key.c_str(), nullptr, f);
    win::WritePrivateProfileString(section.c_str(), key.c_str(), "b3", f);
    win::WritePrivateProfileString("Other Section", nullptr, nullptr, f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string section(NextLine(input));
    std::string key(NextLine(input));
    section = section.c_str(); // names are C strings
    key = key.c_str();
    std::string file = TempFile();
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, input.data(), input.size()) != static_cast<ssize_t>(input.size()))
        std::abort();
    ::close(fd);

    // The sizes go from no room, through the terminator alone and one character, to ample. A null
    // key asks for the section's key names, a null section for the section names.
    for (DWORD n : {0u, 1u, 2u, 7u, 300u}) {
        Read(section.c_str(), key.c_str(), file, n);
        Read(section.c_str(), nullptr, file, n);
        Read(nullptr, nullptr, file, n);
    }
    win::GetPrivateProfileInt(section.c_str(), key.c_str(), -7, file.c_str());

    // Taken before the first write, to compare with afterwards.
    std::string other = Read("Other Section", "k", file, 4096);
    // The value holds an equals sign and a trailing blank: it must be split at the first sign only
    // and come back without the blank. When the write is refused, these checks are skipped.
    if (win::WritePrivateProfileString(section.c_str(), key.c_str(), "v=1 ", file.c_str())) {
        Check(Read(section.c_str(), key.c_str(), file, 64) == "v=1", "written value reads back");
        // Blanks around a name and its case do not make another section, so " other section " is
        // left out of the comparison: the write may have changed that very section. The strchr
        // test would also match a NUL, but the name was cut at its first one above.
        std::string_view trimmed = section;
        while (!trimmed.empty() && std::strchr(" \t\v\f", trimmed.front()))
            trimmed.remove_prefix(1);
        while (!trimmed.empty() && std::strchr(" \t\v\f", trimmed.back()))
            trimmed.remove_suffix(1);
        if (!win::EqualsNoCase(trimmed, "Other Section"))
            Check(Read("Other Section", "k", file, 4096) == other, "another section changed");
        Check(win::WritePrivateProfileString(section.c_str(), key.c_str(), nullptr, file.c_str()),
              "delete the key");
        Check(Read(section.c_str(), key.c_str(), file, 64) == "dflt", "deleted key is gone");
    }
    // The key list of a missing section is expected empty, not the default text.
    if (win::WritePrivateProfileString(section.c_str(), nullptr, nullptr, file.c_str()))
        Check(Read(section.c_str(), nullptr, file, 8) == "", "deleted section is gone");

    // The same writes held in a batch must leave the same bytes as written one by one.
    const std::string start = Contents(file);
    RunWrites(section, key, file);
    const std::string oneByOne = Contents(file);
    // The batch must start from the bytes the single writes started from.
    Restore(file, start);
    {
        // The inner scope ends the batch before the file is compared.
        win::CIniWriteBatch batch(file.c_str());
        RunWrites(section, key, file);
    }
    Check(Contents(file) == oneByOne, "a batch wrote other bytes");
    return 0;
}
