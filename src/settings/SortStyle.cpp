// Sort style keywords of the per-folder "SortStyle" key.
#include <strings.h>

#include "src/library/Directory.h"
#include "src/settings/Settings.h"

namespace {

// The index is the style code. The second half repeats the first in the same order with Rev in
// front, so a new keyword needs a place in both.
const char* const kSortKeywords[2 * kSortDescending] = {
    "None",    "Name",    "Type",    "Description",    "Size",    "Modified",    "Created",
    "RevNone", "RevName", "RevType", "RevDescription", "RevSize", "RevModified", "RevCreated",
};

} // namespace

const char* SortStyleKeyword(int nCode) {
    if (nCode < 0 || nCode >= 2 * kSortDescending)
        return nullptr;
    return kSortKeywords[nCode];
}

// Case is ignored, and nCode is written only on a match, so the caller's earlier value survives
// null or unknown text.
bool ParseSortStyle(const char* text, int& nCode) {
    if (!text)
        return false;
    for (int i = 0; i < 2 * kSortDescending; ++i)
        if (strcasecmp(text, kSortKeywords[i]) == 0) {
            nCode = i;
            return true;
        }
    // Spellings of older versions.
    if (strcasecmp(text, "Desc") == 0) {
        nCode = kSortDescription;
        return true;
    }
    if (strcasecmp(text, "Date") == 0) {
        nCode = kSortCreated;
        return true;
    }
    return false;
}
