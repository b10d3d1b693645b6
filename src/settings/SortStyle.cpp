// Sort style keywords of the per-folder "SortStyle" key.
#include <strings.h>

#include "src/settings/Settings.h"

namespace {

const char* const kSortKeywords[14] = {
    "None",    "Name",    "Type",    "Description",    "Size",    "Modified",    "Created",
    "RevNone", "RevName", "RevType", "RevDescription", "RevSize", "RevModified", "RevCreated",
};

} // namespace

const char* SortStyleKeyword(int nCode) {
    if (nCode < 0 || nCode > 13)
        return nullptr;
    return kSortKeywords[nCode];
}

bool ParseSortStyle(const char* text, int& nCode) {
    if (!text)
        return false;
    for (int i = 0; i < 14; ++i)
        if (strcasecmp(text, kSortKeywords[i]) == 0) {
            nCode = i;
            return true;
        }
    // Spellings of older versions.
    if (strcasecmp(text, "Desc") == 0) {
        nCode = 3;
        return true;
    }
    if (strcasecmp(text, "Date") == 0) {
        nCode = 6;
        return true;
    }
    return false;
}
