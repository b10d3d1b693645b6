#pragma once
// Locales made with localedef in a folder of their own (no root needed), for tests that the
// user's locale must not change what is written, typed, read or compared. While the object
// lives the C library follows the locale in one category; Env() gives the same locale to a
// program the test starts.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "tests/support/TempDir.h"

namespace ptest {

class BuiltLocale {
public:
    // source and charmap as localedef's -i and -f take them; name is what setlocale is given.
    BuiltLocale(int category, const std::string& source, const std::string& charmap,
                const std::string& name)
        : m_category(category), m_name(name) {
        try {
            m_dir.emplace("ptlocale");
        } catch (...) {
            return;
        }
        const std::string cmd = "localedef -i " + source + " -f " + charmap + " '" +
                                m_dir->str() + "/" + name + "' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0)
            return;
        ::setenv("LOCPATH", m_dir->str().c_str(), 1);
        if (const char* old = std::setlocale(category, nullptr))
            m_old = old;
        m_set = std::setlocale(category, name.c_str()) != nullptr;
    }
    ~BuiltLocale() {
        std::setlocale(m_category, m_old.c_str());
        ::unsetenv("LOCPATH");
    }
    BuiltLocale(const BuiltLocale&) = delete;
    BuiltLocale& operator=(const BuiltLocale&) = delete;

    // Environment assignments for a shell command line that starts a program in the locale.
    std::string Env() const {
        return "LOCPATH='" + (m_dir ? m_dir->str() : std::string()) + "' LC_ALL=" + m_name;
    }

protected:
    bool m_set = false; // setlocale took it

private:
    int m_category;
    std::string m_name;
    std::optional<TempDir> m_dir;
    std::string m_old = "C";
};

// German: numbers written "1,5" (LC_NUMERIC).
class CommaLocale : public BuiltLocale {
public:
    CommaLocale() : BuiltLocale(LC_NUMERIC, "de_DE", "UTF-8", "de_DE.UTF-8") {
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        m_active = m_set && std::string(probe) == "1,5";
    }
    // The locale is in force and really writes "1,5" (localedef and the German sources exist).
    bool Active() const { return m_active; }

private:
    bool m_active = false;
};

} // namespace ptest
