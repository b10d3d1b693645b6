#pragma once
// System variables behind ads_getvar/ads_setvar. Names compare without regard to case.
#include "platform/cad/ads.h"
#include "platform/cad/rxregistry.h"
#include <functional>
#include <string>

namespace cad {

// Host-side writes that bypass the read-only flag (DBMOD, ACADVER).
PT_CAD_API void SetSysVarString(const std::string& name, const std::string& value);
PT_CAD_API void SetSysVarShort(const std::string& name, short value);
PT_CAD_API void SetSysVarReal(const std::string& name, double value);
PT_CAD_API std::string GetSysVarString(const std::string& name);
PT_CAD_API short GetSysVarShort(const std::string& name);

// Binds a variable to someone else's state (CLAYER to the current database). get fills a
// resbuf of the variable's type; set returns RTNORM or an error code.
PT_CAD_API void BindSysVar(const std::string& name, short type, std::function<bool(resbuf&)> get,
                           std::function<int(const resbuf&)> set);

PT_CAD_API bool SysVarExists(const std::string& name);
PT_CAD_API bool SysVarReadOnly(const std::string& name);

// Back to the defaults (a new host).
PT_CAD_API void ResetSysVars();

} // namespace cad
