// System variables: a table of typed values with the host's defaults.
#include "platform/cad/SysVars.h"
#include "platform/cad/Host.h"
#include "platform/cad/HostState.h"
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <unistd.h>

namespace cad {
namespace {

// The type says which of the value fields counts; the others keep their defaults. When get or set
// is present, reads or writes through ads_getvar and ads_setvar go to it instead of the stored
// value.
struct SysVar {
    short type = RTSHORT; // RTSHORT, RTREAL, RTSTR, RT3DPOINT
    bool readOnly = false;
    short shortValue = 0;
    double realValue = 0.0;
    double point[3] = {0, 0, 0};
    std::string text;
    // Gets a buffer whose restype is already the variable's type; returning false makes ads_getvar
    // fail.
    std::function<bool(resbuf&)> get;
    std::function<int(const resbuf&)> set;
};

// This mutex is not recursive. Code that holds it must not call ads_getvar, ads_setvar or the cad
// functions that lock it, or the thread blocks on itself.
std::mutex& Lock() {
    static std::mutex m;
    return m;
}

std::map<std::string, SysVar>& Table() {
    static std::map<std::string, SysVar> table;
    return table;
}

// The Put functions replace the whole entry, including any bound functions, and expect the caller
// to hold the lock.
void PutShort(const char* name, short v, bool ro = false) {
    SysVar var;
    var.type = RTSHORT;
    var.shortValue = v;
    var.readOnly = ro;
    Table()[name] = var;
}
void PutReal(const char* name, double v, bool ro = false) {
    SysVar var;
    var.type = RTREAL;
    var.realValue = v;
    var.readOnly = ro;
    Table()[name] = var;
}
void PutString(const char* name, const std::string& v, bool ro = false) {
    SysVar var;
    var.type = RTSTR;
    var.text = v;
    var.readOnly = ro;
    Table()[name] = var;
}
void PutPoint(const char* name, double x, double y, double z, bool ro = false) {
    SysVar var;
    var.type = RT3DPOINT;
    var.point[0] = x;
    var.point[1] = y;
    var.point[2] = z;
    var.readOnly = ro;
    Table()[name] = var;
}

void Defaults() {
    // Variables added later and bindings made with BindSysVar go too, not only changed values.
    Table().clear();
    PutString("ACADVER", "14.01", true);
    PutReal("DIMSCALE", 1.0);
    PutShort("DBMOD", 0, true);
    PutShort("CMDDIA", 1);
    PutShort("FILEDIA", 1);
    PutShort("CMDECHO", 1);
    PutShort("TILEMODE", 1);
    PutString("CLAYER", "0");
    PutString("INSNAME", "");
    PutShort("TEXTEVAL", 0);
    PutShort("ATTREQ", 1);
    PutShort("ATTDIA", 0);
    PutShort("EXPERT", 0);
    PutShort("CMDACTIVE", 0, true);
    PutString("DWGNAME", "Drawing.dwg", true);
    char cwd[4096];
    std::string prefix = getcwd(cwd, sizeof cwd) ? cwd : "";
    // The empty case is tested first because back() needs at least one character. "/home/a"
    // becomes "/home/a/", and a failed getcwd gives "/".
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';
    PutString("DWGPREFIX", prefix, true);
    PutPoint("INSBASE", 0, 0, 0);
    PutPoint("LASTPOINT", 0, 0, 0);
}

std::map<std::string, SysVar>& Vars() {
    // The comma expression runs Defaults once, on the first call. Defaults must therefore use
    // Table and not Vars, which would enter this initialisation again.
    static bool initialised = (Defaults(), true);
    (void)initialised;
    return Table();
}

bool Fill(const SysVar& var, resbuf* out) {
    if (var.get) {
        // The getter writes to a temporary, so a failed one leaves the caller's buffer untouched.
        // Only type and value are copied over, which keeps the caller's rbnext.
        resbuf tmp{};
        tmp.restype = var.type;
        if (!var.get(tmp))
            return false;
        out->restype = tmp.restype;
        out->resval = tmp.resval;
        return true;
    }
    out->restype = var.type;
    switch (var.type) {
    case RTSHORT:
        out->resval.rint = var.shortValue;
        break;
    case RTREAL:
        out->resval.rreal = var.realValue;
        break;
    case RTSTR:
        // The caller owns this copy and must free it, as GetSysVarString does.
        out->resval.rstring = newString(var.text.c_str());
        break;
    default:
        for (int i = 0; i < 3; ++i)
            out->resval.rpoint[i] = var.point[i];
        break;
    }
    return true;
}

// The value converted to the variable's type, as the host coerces numbers.
int Store(SysVar& var, const resbuf& val) {
    switch (var.type) {
    case RTSHORT:
        if (val.restype == RTSHORT) {
            // A long is taken only when it fits: 12 is stored, 40000 is refused and the old value
            // stays. A real is refused, not rounded.
            var.shortValue = val.resval.rint;
        } else if (val.restype == RTLONG && val.resval.rlong >= SHRT_MIN &&
                   val.resval.rlong <= SHRT_MAX) {
            var.shortValue = static_cast<short>(val.resval.rlong);
        } else {
            return RTERROR;
        }
        return RTNORM;
    case RTREAL:
        if (val.restype == RTREAL)
            var.realValue = val.resval.rreal;
        else if (val.restype == RTSHORT)
            var.realValue = val.resval.rint;
        else if (val.restype == RTLONG)
            var.realValue = static_cast<double>(val.resval.rlong);
        else
            return RTERROR;
        return RTNORM;
    case RTSTR:
        if (val.restype != RTSTR || !val.resval.rstring)
            return RTERROR;
        var.text = val.resval.rstring;
        return RTNORM;
    default:
        if (val.restype != RTPOINT && val.restype != RT3DPOINT)
            return RTERROR;
        for (int i = 0; i < 3; ++i)
            var.point[i] = val.resval.rpoint[i];
        // A 2D point has no z of its own, so 0 replaces whatever was copied.
        if (val.restype == RTPOINT)
            var.point[2] = 0;
        return RTNORM;
    }
}

} // namespace

void SetSysVarString(const std::string& name, const std::string& value) {
    std::lock_guard g(Lock());
    // The host's setters do not look at readOnly, which is how DWGNAME or DBMOD change although
    // ads_setvar refuses them. An unknown name is created.
    SysVar& v = Vars()[Upper(name)];
    v.type = RTSTR;
    v.text = value;
}
void SetSysVarShort(const std::string& name, short value) {
    std::lock_guard g(Lock());
    auto& vars = Vars();
    auto it = vars.find(Upper(name));
    if (it == vars.end()) {
        SysVar v;
        it = vars.emplace(Upper(name), v).first;
    }
    it->second.type = RTSHORT;
    it->second.shortValue = value;
}
void SetSysVarReal(const std::string& name, double value) {
    std::lock_guard g(Lock());
    SysVar& v = Vars()[Upper(name)];
    v.type = RTREAL;
    v.realValue = value;
}
std::string GetSysVarString(const std::string& name) {
    resbuf rb{};
    // Any other type returns an empty string and holds no text to free.
    if (ads_getvar(name.c_str(), &rb) != RTNORM || rb.restype != RTSTR)
        return {};
    std::string s = rb.resval.rstring ? rb.resval.rstring : "";
    std::free(rb.resval.rstring);
    return s;
}
short GetSysVarShort(const std::string& name) {
    resbuf rb{};
    if (ads_getvar(name.c_str(), &rb) != RTNORM)
        return 0;
    if (rb.restype == RTSTR) {
        // The text is a copy made for this call and would leak if not freed here.
        std::free(rb.resval.rstring);
        return 0;
    }
    // Reals are not converted: DIMSCALE at 1.0 reads as 0 here.
    return rb.restype == RTSHORT ? rb.resval.rint : 0;
}

void BindSysVar(const std::string& name, short type, std::function<bool(resbuf&)> get,
                std::function<int(const resbuf&)> set) {
    std::lock_guard g(Lock());
    // An existing entry keeps its readOnly flag and stored value. An empty function leaves that
    // direction to the stored value.
    SysVar& v = Vars()[Upper(name)];
    v.type = type;
    v.get = std::move(get);
    v.set = std::move(set);
}

bool SysVarExists(const std::string& name) {
    std::lock_guard g(Lock());
    return Vars().count(Upper(name)) != 0;
}

bool SysVarReadOnly(const std::string& name) {
    std::lock_guard g(Lock());
    auto it = Vars().find(Upper(name));
    // An unknown name answers false, the same as a writable one; SysVarExists tells them apart.
    return it != Vars().end() && it->second.readOnly;
}

void ResetSysVars() {
    std::lock_guard g(Lock());
    Vars();
    Defaults();
}

} // namespace cad

extern "C" int ads_getvar(const char* sym, resbuf* result) {
    if (!sym || !result)
        return RTERROR;
    cad::SysVar copy;
    {
        std::lock_guard g(cad::Lock());
        auto& vars = cad::Vars();
        auto it = vars.find(cad::Upper(sym));
        if (it == vars.end())
            return RTERROR;
        // The whole entry is copied, so Fill does not depend on the table once the lock is
        // released.
        copy = it->second;
    }
    // Bound getters run outside the lock: they may read other variables.
    return cad::Fill(copy, result) ? RTNORM : RTERROR;
}

extern "C" int ads_setvar(const char* sym, const resbuf* val) {
    if (!sym || !val)
        return RTERROR;
    std::function<int(const resbuf&)> set;
    {
        std::lock_guard g(cad::Lock());
        auto& vars = cad::Vars();
        auto it = vars.find(cad::Upper(sym));
        // The flag is checked before a bound setter, so binding one does not make a read-only
        // variable writable.
        if (it == vars.end() || it->second.readOnly)
            return RTERROR;
        if (!it->second.set)
            return cad::Store(it->second, *val);
        // The setter is copied out and called after the lock is released, so it may itself read or
        // set variables. Store runs under the lock because it changes the table's entry.
        set = it->second.set;
    }
    return set(*val);
}
