#pragma once
// A German locale made with localedef in a folder of its own (no root needed), for tests that
// a comma-decimal locale must not change what is written, typed or read. While the object
// lives the C library's numbers follow it (LC_NUMERIC); Env() gives the same locale to a
// program the test starts.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace ptest {

class CommaLocale {
public:
    CommaLocale() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "ptlocaleXXXXXX").string();
        if (!::mkdtemp(tmpl.data()))
            return;
        m_dir = tmpl;
        const std::string cmd =
            "localedef -i de_DE -f UTF-8 '" + m_dir + "/de_DE.UTF-8' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0)
            return;
        ::setenv("LOCPATH", m_dir.c_str(), 1);
        if (const char* old = std::setlocale(LC_NUMERIC, nullptr))
            m_old = old;
        if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
            return;
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        m_active = std::string(probe) == "1,5";
    }
    ~CommaLocale() {
        std::setlocale(LC_NUMERIC, m_old.c_str());
        ::unsetenv("LOCPATH");
        if (!m_dir.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(m_dir, ec);
        }
    }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    // The locale is in force and really writes "1,5" (localedef and the German sources exist).
    bool Active() const { return m_active; }
    // Environment assignments for a shell command line that starts a program in the locale.
    std::string Env() const { return "LOCPATH='" + m_dir + "' LC_ALL=de_DE.UTF-8"; }

private:
    std::string m_dir;
    std::string m_old = "C";
    bool m_active = false;
};

} // namespace ptest
