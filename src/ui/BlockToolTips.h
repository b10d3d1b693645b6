#pragma once
// Tool tips of the block pane: resting on a block in the icon, small-icon or list view shows
// its name and, when it has one, " / " and its description. None in the report view, whose
// columns show both already.
#include <string>

class Block;
class CBlockListCtrl;

// The tip's buffer holds 80 characters with its terminator.
inline constexpr int kToolTipChars = 80;

// The tip of a block, cut to 79 characters (never inside a character).
std::string BlockToolTipText(const Block& block);

// Keeps the pane's tip on the item under the mouse.
void AttachBlockToolTips(CBlockListCtrl* list);
