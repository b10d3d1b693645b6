/*
 * Turns drawing format codes into display text through a bounds-checked table lookup.
 */
#include "src/library/TypeLabels.h"

// Position is the code, so entries must keep their order: index 13, kFormatR11, gives "R11/12".
const char* const g_szTypeLabels[kTypeLabelCount] = {
    "Unknwn", "0.0", "1.2", "1.4", "1.5", "2.1",    "2.2", "2.21",
    "2.22",   "2.5", "2.6", "R9",  "R10", "R11/12", "R13", "R14",
    "R2000",  "R2004", "R2007", "R2010", "R2013", "R2018",
};

const char* TypeLabel(int nType) {
    return nType >= 0 && nType < kTypeLabelCount ? g_szTypeLabels[nType] : g_szTypeLabels[0];
}
