#pragma once
// Labels of the drawing format codes, indexed by a Block's m_nType.

// Format codes of drawings (Block::m_nType), from the version string; each has a label.
enum FormatCode : int {
    kFormatUnknown = 0,
    kFormat1_5 = 4,
    kFormat2_1 = 5,
    kFormatR11 = 13,
    kFormatR13 = 14,
    kFormatR14 = 15,
    // Later releases, above the original sixteen codes so that stored codes keep their
    // meaning and a newer release always has a higher code.
    kFormatR2000 = 16,
    kFormatR2004 = 17,
    kFormatR2007 = 18,
    kFormatR2010 = 19,
    kFormatR2013 = 20,
    kFormatR2018 = 21,
};

// Codes 0..15 are the formats up to release 14; 16..21 the releases 2000 to 2018, which
// share the image section of release 14 (see FormatCodeFromVersion).
inline constexpr int kTypeLabelCount = 22;
extern const char* const g_szTypeLabels[kTypeLabelCount];

// The label of a code; "Unknwn" for a code outside the table.
const char* TypeLabel(int nType);
