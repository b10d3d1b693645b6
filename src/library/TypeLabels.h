#pragma once
// Labels of the drawing format codes, indexed by a Block's m_nType.

inline constexpr int kTypeLabelCount = 16;
extern const char* const g_szTypeLabels[kTypeLabelCount];

// The label of a code; "Unknwn" for a code outside the table.
const char* TypeLabel(int nType);
