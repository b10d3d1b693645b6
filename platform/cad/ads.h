#pragma once
// The host's ADS programming interface: status codes, result buffers and the ads_* calls.
// Declarations follow the classic shapes so that module code reads as it would against the
// real host; the implementation is ours (libcadhost.so).
#include <cstddef>
#include <cstdint>

#include "platform/win/Window.h"

// Status codes of ADS calls; a call succeeded only when it returned RTNORM.
constexpr int RTNORM = 5100;
constexpr int RTERROR = -5001;
constexpr int RTCAN = -5002;
constexpr int RTREJ = -5003;
constexpr int RTFAIL = -5004;
constexpr int RTKWORD = -5005;
constexpr int RTINPUTTRUNCATED = -5008;

// Result buffer type codes.
constexpr short RTNONE = 5000;
constexpr short RTREAL = 5001;
constexpr short RTPOINT = 5002;
constexpr short RTSHORT = 5003;
constexpr short RTANG = 5004;
constexpr short RTSTR = 5005;
constexpr short RTENAME = 5006;
constexpr short RTPICKS = 5007;
constexpr short RTORINT = 5008;
constexpr short RT3DPOINT = 5009;
constexpr short RTLONG = 5010;
constexpr short RTVOID = 5014;
constexpr short RTLB = 5016;
constexpr short RTLE = 5017;
constexpr short RTDOTE = 5018;
constexpr short RTNIL = 5019;
constexpr short RTT = 5021;

// What a registered function returns to the host.
constexpr int RSRSLT = 1;
constexpr int RSERR = 3;

using ads_real = double;
using ads_point = ads_real[3];
using ads_name = long[2];

union ads_u_val {
    ads_real rreal;
    ads_real rpoint[3];
    short rint;
    char* rstring;
    long rlname[2];
    long rlong;
};

struct resbuf {
    resbuf* rbnext;
    short restype;
    ads_u_val resval;
};

extern "C" {

// Registered host functions (per drawing). A function code is a small positive number.
int ads_defun(const char* name, short code);
int ads_undef(const char* name, short code);
int ads_regfunc(int (*fhdl)(), short code);
int ads_retvoid();
// The code of the registered function being invoked (for modules that dispatch on kInvkSubrMsg).
int ads_getfuncode();

// Command line input and output. ads_getstring reads at most bufLen - 1 characters;
// cronly non-zero lets the text hold spaces (only Enter ends it).
int ads_getstring(int cronly, const char* prompt, char* result, size_t bufLen);
int ads_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Prints text on the command line without formatting.
int ads_prompt(const char* text);

// Commands: ads_cmd runs a command from a result-buffer chain; acedCmdLookup is non-zero
// when the command exists (globalLookup non-zero: by its global, underscore-free name).
int ads_cmd(const resbuf* rbp);
int acedCmdLookup(const char* cmdStr, int globalLookup);

// System variables.
int ads_getvar(const char* sym, resbuf* result);
int ads_setvar(const char* sym, const resbuf* val);

// Result buffers. Strings in a chain are owned by the chain (released by ads_relrb).
resbuf* ads_newrb(int type);
int ads_relrb(resbuf* rb);
resbuf* ads_buildlist(int rtype, ...);

// LISP: evaluate a function call given as a list, read a symbol's value.
int ads_invoke(const resbuf* args, resbuf** result);
int ads_getsym(const char* sname, resbuf** value);

// Wild-card matching (RTNORM on a match, RTERROR otherwise) and the host's search path
// (result must hold 512 bytes).
int ads_wcmatch(const char* string, const char* pattern);
int ads_findfile(const char* fname, char* result);

// The host's main window: owner of the modules' windows, target of typed text (WM_COPYDATA).
win::HWND adsw_acadMainWnd();

// Cancels the command that is waiting for input, as Escape would (acedCmd with no arguments).
int ads_cancel();

} // extern "C"

// A copy of text in memory that ads_relrb releases (the host's string allocator).
char* newString(const char* text);
