// Result buffers: nodes and chains allocated by the host, strings owned by their nodes.
#include "platform/cad/ads.h"
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

// Type codes whose value is a string the chain owns (ADS text plus the DXF text groups).
bool HoldsString(short type) {
    // Both ads_buildlist and ads_relrb ask this, so a code in these ranges is copied on building
    // and freed on release. With 1000 the node owns its text; with 1010 it holds a point and
    // nothing is freed.
    return type == RTSTR || (type >= 0 && type <= 9) || type == 100 || type == 102 || type == 105 ||
           (type >= 300 && type <= 309) || (type >= 410 && type <= 419) ||
           (type >= 999 && type <= 1009);
}

bool HoldsPoint(short type) {
    return type == RTPOINT || type == RT3DPOINT || (type >= 10 && type <= 39) ||
           (type >= 1010 && type <= 1039);
}

} // namespace

char* newString(const char* text) {
    // Null text becomes an empty string. The copy comes from malloc because the owners release it
    // with std::free; the result is null only when memory runs out.
    if (!text)
        text = "";
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy)
        std::memcpy(copy, text, n);
    return copy;
}

extern "C" {

resbuf* ads_newrb(int type) {
    // Zeroed memory makes a new node a complete chain of one, with no next node and a null string
    // that can be released before a value is set.
    auto* rb = static_cast<resbuf*>(std::calloc(1, sizeof(resbuf)));
    if (rb)
        rb->restype = static_cast<short>(type);
    return rb;
}

int ads_relrb(resbuf* rb) {
    while (rb) {
        // The link must be read before its node is freed.
        resbuf* next = rb->rbnext;
        if (HoldsString(rb->restype))
            std::free(rb->resval.rstring);
        std::free(rb);
        rb = next;
    }
    return RTNORM;
}

// Pairs of type and value, ended by 0. Strings are copied; points and names read from arrays.
resbuf* ads_buildlist(int rtype, ...) {
    va_list ap;
    va_start(ap, rtype);
    resbuf* head = nullptr;
    resbuf* tail = nullptr;
    bool ok = true;
    // RTSTR, "A", RTSHORT, 5, 0 gives two nodes. A first type of 0 gives a null chain.
    for (int type = rtype; type != 0; type = va_arg(ap, int)) {
        resbuf* rb = ads_newrb(type);
        if (!rb) {
            ok = false;
            break;
        }
        short t = static_cast<short>(type);
        if (HoldsString(t)) {
            const char* s = va_arg(ap, const char*);
            rb->resval.rstring = newString(s);
        } else if (HoldsPoint(t)) {
            const double* p = va_arg(ap, const double*);
            // Three doubles are read even for a 2D point; a null pointer gives 0,0,0.
            for (int i = 0; i < 3; ++i)
                rb->resval.rpoint[i] = p ? p[i] : 0.0;
        } else if (t == RTREAL || t == RTANG || (t >= 40 && t <= 59) || (t >= 1040 && t <= 1042)) {
            rb->resval.rreal = va_arg(ap, double);
        } else if (t == RTSHORT || (t >= 60 && t <= 79) || (t >= 170 && t <= 179)) {
            // A short passed through "..." arrives as int, so it is fetched as one.
            rb->resval.rint = static_cast<short>(va_arg(ap, int));
        } else if (t == RTLONG || (t >= 90 && t <= 99) || t == 1071) {
            rb->resval.rlong = va_arg(ap, long);
        } else if (t == RTENAME || t == RTPICKS || (t >= -5 && t <= -1)) {
            const long* n = va_arg(ap, const long*);
            rb->resval.rlname[0] = n ? n[0] : 0;
            rb->resval.rlname[1] = n ? n[1] : 0;
        } else if (t == RTNONE || t == RTLB || t == RTLE || t == RTDOTE || t == RTNIL || t == RTT ||
                   t == RTVOID) {
            // no value
        } else {
            // This node is not linked yet, so it is freed here and the earlier ones below. The
            // walk must stop, since the size of an unknown code's argument is not known.
            std::free(rb);
            ok = false;
            break;
        }
        if (tail)
            tail->rbnext = rb;
        else
            head = rb;
        tail = rb;
    }
    va_end(ap);
    if (!ok) {
        ads_relrb(head);
        return nullptr;
    }
    return head;
}

} // extern "C"
