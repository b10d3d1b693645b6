#pragma once
// Application messages the host sends to a module's acrxEntryPoint, and the three entry points
// a loadable module exports.
namespace AcRx {

enum AppMsgCode {
    kNullMsg = 0,
    kInitAppMsg = 1,
    kUnloadAppMsg = 2,
    kLoadDwgMsg = 3,
    kUnloadDwgMsg = 4,
    kInvkSubrMsg = 5,
    kCfgMsg = 6,
    kEndMsg = 7,
    kQuitMsg = 8,
    kSaveMsg = 9,
    kDependencyMsg = 10,
    kNoDependencyMsg = 11,
    kOleUnloadAppMsg = 12
};

enum AppRetCode { kRetOK = 0, kRetError = 3 };

} // namespace AcRx

// Interface version the host speaks (14.0).
constexpr long ACRX_API_VERSION = 0x000E0000;

// Shapes of the module's exports, looked up by name after dlopen.
extern "C" {
using AcrxEntryPointFn = int (*)(AcRx::AppMsgCode msg, void* appId);
using AcrxGetApiVersionFn = long (*)();
using SetacrxPtpFn = int (*)();
}
