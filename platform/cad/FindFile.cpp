// ads_findfile: the host's library search path.
#include "platform/cad/Host.h"
#include "platform/cad/SysVars.h"
#include "platform/cad/ads.h"
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool IsFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string Join(const std::string& dir, const std::string& name) {
    if (dir.empty())
        return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::string Absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/')
        return path;
    char cwd[4096];
    return getcwd(cwd, sizeof cwd) ? Join(cwd, path) : path;
}

} // namespace

// No extension is added. A name with a folder is looked for only there; a plain name in
// the current folder, the drawing's folder, the support folder, the profile folder, then the
// program's folder.
extern "C" int ads_findfile(const char* fname, char* result) {
    if (!fname || !*fname || !result)
        return RTERROR;
    std::string name = fname;
    std::vector<std::string> candidates;
    if (name.find('/') != std::string::npos) {
        candidates.push_back(name);
    } else {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd))
            candidates.push_back(Join(cwd, name));
        candidates.push_back(Join(cad::GetSysVarString("DWGPREFIX"), name));
        const cad::HostOptions& o = cad::GetHostOptions();
        if (!o.profileDir.empty()) {
            candidates.push_back(Join(Join(o.profileDir, "support"), name));
            // The profile itself holds acad14.cfg, as the real host's program folder did.
            candidates.push_back(Join(o.profileDir, name));
        }
        if (!o.programDir.empty())
            candidates.push_back(Join(o.programDir, name));
    }
    for (const std::string& c : candidates) {
        if (c.empty() || !IsFile(c))
            continue;
        std::string full = Absolute(c);
        if (full.size() > 511)
            continue;
        std::memcpy(result, full.c_str(), full.size() + 1);
        return RTNORM;
    }
    return RTERROR;
}
