// A module of the tests' own: it reports every application message, registers three
// functions per drawing and listens to the editor, printing all of it on the command line.
#include "platform/cad/aced.h"
#include "platform/cad/ads.h"
#include "platform/cad/rxapp.h"
#include <cstdlib>
#include <cstring>

namespace {

// Paired by index with kFns, so an entry added, removed or moved here needs the same change there
// and in the loop bound of 6 in acrxEntryPoint.
const char* kNames[] = {"c:probe",    "probeval",    "c:probeask",
                        "c:probecmd", "c:probetype", "c:probehost"};
// Both the number of functions registered and the last code given out. Codes start at 1, so code n
// belongs to kNames[n - 1]; this holds as long as a kUnloadDwgMsg comes between two kLoadDwgMsg.
int g_registered = 0;

int ProbeCommand() {
    ads_printf("probe: PROBE runs\n");
    ads_retvoid();
    return RSRSLT;
}

int ProbeValue() {
    ads_printf("probe: (probeval) runs\n");
    ads_retvoid();
    return RSRSLT;
}

// Asks with spaces allowed, in a buffer of 133 bytes.
int ProbeAsk() {
    char buf[133];
    int rc = ads_getstring(1, "Name: ", buf, sizeof buf);
    // buf is never initialised here, so it is printed only after RTNORM; any other result shows
    // empty brackets and the code.
    ads_printf("probe: got [%s] %d\n", rc == RTNORM ? buf : "", rc);
    ads_retvoid();
    return RSRSLT;
}

// Starts ARX load through ads_cmd and leaves the file name to the command line.
int ProbeCmd() {
    resbuf* args = ads_buildlist(RTSTR, "._arx", RTSTR, "_load", 0);
    int rc = ads_cmd(args);
    // The list built above belongs to this function and is released whatever ads_cmd returned.
    ads_relrb(args);
    ads_printf("probe: ads_cmd %d\n", rc);
    ads_retvoid();
    return RSRSLT;
}

// Types on the host's command line the way modules do: WM_COPYDATA to the main window.
int ProbeType() {
    const char text[] = "probe\n";
    win::HWND main = adsw_acadMainWnd();
    win::EnableWindow(main, true);
    win::SetActiveWindow(main);
    win::COPYDATASTRUCT cds;
    cds.dwData = 1;
    // sizeof counts the terminating null too: 7 bytes for the five letters, the newline and the
    // null.
    cds.cbData = sizeof text;
    cds.lpData = text;
    win::LRESULT r = win::SendCopyData(main, main, &cds);
    ads_printf("probe: typed %ld\n", static_cast<long>(r));
    ads_retvoid();
    return RSRSLT;
}

// What the host tells a module about itself.
int ProbeHost() {
    resbuf rb{};
    if (ads_getvar("ACADVER", &rb) == RTNORM && rb.restype == RTSTR) {
        ads_printf("probe: ACADVER %s\n", rb.resval.rstring);
        // The string result is heap memory that the caller has to free; the RTSTR check above
        // ensures that rstring is the member in use.
        std::free(rb.resval.rstring);
    }
    AcColorSettings colours;
    if (acedGetCurrentColors(&colours))
        ads_printf("probe: background %06X\n", colours.dwGfxModelBkColor);
    ads_printf("probe: main window %s\n", win::IsWindow(adsw_acadMainWnd()) ? "valid" : "none");
    ads_printf("probe: AMCATALOG %s\n", acedCmdLookup("AMCATALOG", 1) ? "known" : "unknown");
    ads_retvoid();
    return RSRSLT;
}

int (*const kFns[])() = {ProbeCommand, ProbeValue, ProbeAsk, ProbeCmd, ProbeType, ProbeHost};

class ProbeReactor : public AcEditorReactor {
public:
    void commandWillStart(const char* n) override { ads_printf("probe: willStart %s\n", n); }
    void commandEnded(const char* n) override { ads_printf("probe: ended %s\n", n); }
    void commandCancelled(const char* n) override { ads_printf("probe: cancelled %s\n", n); }
    void commandFailed(const char* n) override { ads_printf("probe: failed %s\n", n); }
};

// The editor is given this object's address, so it has static storage and outlives the time
// between addReactor and removeReactor.
ProbeReactor g_reactor;

} // namespace

extern "C" __attribute__((visibility("default"))) int _SetacrxPtp() {
    ads_printf("probe: _SetacrxPtp\n");
    return 0;
}

extern "C" __attribute__((visibility("default"))) long acrxGetApiVersion() {
    return ACRX_API_VERSION;
}

extern "C" __attribute__((visibility("default"))) int acrxEntryPoint(AcRx::AppMsgCode msg,
                                                                     void* appId) {
    switch (msg) {
    case AcRx::kInitAppMsg:
        ads_printf("probe: kInitAppMsg\n");
        // Only the presence of the variable counts, so even "0" refuses. Returning here comes
        // before the unlock and the reactor, so a refused start leaves neither behind.
        if (std::getenv("PROBE_REFUSE_INIT"))
            return AcRx::kRetError;
        if (!std::getenv("PROBE_STAY_LOCKED"))
            acrxDynamicLinker->unlockApplication(appId);
        acedEditor->addReactor(&g_reactor);
        break;
    case AcRx::kLoadDwgMsg:
        ads_printf("probe: kLoadDwgMsg\n");
        for (int i = 0; i < 6; ++i) {
            // Raised before use and whether or not the host accepts the pair: the first pass gives
            // "c:probe" code 1, the sixth gives "c:probehost" code 6.
            ++g_registered;
            short code = static_cast<short>(g_registered);
            int a = ads_defun(kNames[i], code);
            int b = ads_regfunc(kFns[i], code);
            ads_printf("probe: defun %s %d %s\n", kNames[i], code,
                       a == RTNORM && b == RTNORM ? "ok" : "refused");
        }
        break;
    case AcRx::kUnloadDwgMsg:
        ads_printf("probe: kUnloadDwgMsg\n");
        // Undoes the registrations from the last to the first: code 6 clears its handler, then
        // undefines kNames[5], and so on until the counter is 0 and ready for the next drawing.
        while (g_registered > 0) {
            short code = static_cast<short>(g_registered);
            ads_regfunc(nullptr, code);
            ads_undef(kNames[code - 1], code);
            ads_printf("probe: undef %s %d\n", kNames[code - 1], code);
            --g_registered;
        }
        break;
    case AcRx::kQuitMsg:
        ads_printf("probe: kQuitMsg\n");
        break;
    case AcRx::kUnloadAppMsg:
        ads_printf("probe: kUnloadAppMsg\n");
        // Must happen before the library is unmapped, because g_reactor and its methods live
        // inside it.
        acedEditor->removeReactor(&g_reactor);
        break;
    default:
        break;
    }
    return AcRx::kRetOK;
}
