#pragma once
// The view button of the browser (1025): a push button drawn by us with the picture of the
// block pane's view and a drop arrow; a click steps the view, a press on the arrow opens the
// view menu.
#include <wx/bitmap.h>
#include <wx/control.h>

class CLibraryDlg;

class CViewButton : public wxControl {
public:
    CViewButton(CLibraryDlg* dlg, int id, const wxPoint& pos, const wxSize& size);

    int GetView() const { return m_nView; }
    // Stores the number and repaints (the pane's mode is set by the dialog).
    void SetView(int nView);
    // Width of the drop arrow on the right.
    int ArrowWidth() const;
    // Whether a press at client x opens the view menu.
    bool IsOnArrow(int x) const;

    // The picture of a view, 22 x 20 pixels (views 0 to 3).
    static wxBitmap ViewPicture(int nView);

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnKey(wxKeyEvent& event);
    void OpenMenu(bool bRight);
    wxSize DoGetBestSize() const override;
    bool AcceptsFocus() const override { return true; }

    CLibraryDlg* m_pDlg;
    // The views' pictures, each made at its first paint.
    wxBitmap m_pictures[4];
    int m_nView = 3;
    bool m_bPressed = false;
};
