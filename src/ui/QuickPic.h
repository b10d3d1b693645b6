#pragma once
// The enlarged preview of a block ("QuickPic"): a popup over the browser showing the picture
// drawn again from the drawing at 260 x 190 pixels, closed by the next key or mouse press.
#include <wx/bitmap.h>
#include <wx/dialog.h>

#include "platform/win/Raster.h"

class Block;
class CLibraryDlg;
class Directory;

inline constexpr int kQuickPicWidth = 260;
inline constexpr int kQuickPicHeight = 190;

// The popup's picture: the drawing's preview at scale 1 in the screen's colours, or, when the
// drawing cannot be read, the pane's own picture enlarged.
win::Bitmap DrawQuickPicPicture(Directory& directory, Block& block);

// Runs modally over the browser (the browser's own modal loop would keep keys from any other
// window), holding the mouse so that a press anywhere reaches it.
class CQuickPicWnd : public wxDialog {
public:
    // Centred over the dialog, with the picture.
    CQuickPicWnd(CLibraryDlg& dlg, const win::Bitmap& picture);
    static constexpr const char* kWindowName = "QuickPic";

    // Closes as any key or mouse press does: gives the mouse back, tells the dialog (command
    // 104) and goes.
    void CloseQuickPic();

private:
    wxBitmap m_bitmap;
    wxWindow* m_canvas = nullptr;
    bool m_bClosing = false;
};

// Command 104 from the popup: the dialog forgets it. Bound once when the dialog is made.
void BindQuickPic(CLibraryDlg& dlg);

// An Alt-click in the block pane: the popup of the block (nothing without a current folder).
void ShowQuickPic(CLibraryDlg& dlg, Block& block);
