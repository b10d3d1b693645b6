#pragma once
// A folder of a test's own under the system's temporary folder, removed with everything in
// it (read-only files and folders too) when the object goes.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ptest {

class TempDir {
public:
    explicit TempDir(const std::string& prefix = "pttest");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    TempDir(TempDir&& other) noexcept;
    TempDir& operator=(TempDir&&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::string str() const { return m_path.string(); }
    // A name inside the folder (not created).
    std::string file(const std::string& name) const { return (m_path / name).string(); }
    std::string operator/(const std::string& name) const { return file(name); }
    // Writes a file inside the folder (and the folders above it); its whole path.
    std::string Write(const std::string& name, std::string_view contents) const;
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;

private:
    std::filesystem::path m_path;
};

std::string ReadText(const std::filesystem::path& file);

} // namespace ptest
