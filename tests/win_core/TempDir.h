/*
 * Creates a uniquely named folder on construction and deletes it on destruction, with helpers that
 * write and read its files as raw bytes.
 */
#pragma once
// A temporary folder for one test, removed with everything in it.
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <cstdlib>

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "wincore.XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so the pattern holds the real folder
        // name afterwards.
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        // A test may have made the folder read-only, which would block the removal. Errors go to
        // ec because a destructor must not throw.
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(m_path, ec);
    }
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

    std::string Write(const std::string& name, const std::string& contents) const {
        std::string file = *this / name;
        std::ofstream(file, std::ios::binary) << contents;
        return file;
    }
    static std::string Read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::string m_path;
};
