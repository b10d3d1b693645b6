#pragma once
// The drawing area of the main window. It shows the model space background for now; a click
// picks a point for the prompt that waits. The drawing renderer replaces this panel.
#include <wx/panel.h>

class CDrawingView : public wxPanel {
public:
    CDrawingView(wxWindow* parent, const wxColour& background);

private:
    void OnLeftDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
};
