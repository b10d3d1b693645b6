/*
 * Makes a uniquely named folder for a test, writes files into it and deletes the tree on
 * destruction. The stored path doubles as the mark of ownership: an empty one means there is
 * nothing to remove.
 */
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace ptest {

namespace fs = std::filesystem;

TempDir::TempDir(const std::string& prefix) {
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the six X's in place, so pattern holds the real folder's path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder from " + pattern);
    m_path = pattern;
}

TempDir::TempDir(TempDir&& other) noexcept : m_path(std::move(other.m_path)) {
    // A moved-from path has an unspecified value; clearing it keeps that object's destructor from
    // removing the folder this one now owns.
    other.m_path.clear();
}

TempDir::~TempDir() {
    if (m_path.empty())
        return;
    // Tests make files and folders read-only on purpose; removing needs them writable.
    std::error_code ec;
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
    // Each folder gets its permissions before the increment that descends into it, so its contents
    // can be listed.
    for (auto it = fs::recursive_directory_iterator(m_path, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(m_path, ec);
}

std::string TempDir::Write(const std::string& name, std::string_view contents) const {
    const fs::path file = m_path / name;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(contents.data(), std::streamsize(contents.size()));
    return file.string();
}

std::string TempDir::Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    return Write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace ptest
