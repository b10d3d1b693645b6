#include "apps/cadhost/DrawingView.h"
#include "platform/cad/Host.h"
#include <wx/frame.h>

CDrawingView::CDrawingView(wxWindow* parent, const wxColour& background)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(800, 500)) {
    SetBackgroundColour(background);
    Bind(wxEVT_LEFT_DOWN, &CDrawingView::OnLeftDown, this);
    Bind(wxEVT_MOTION, &CDrawingView::OnMotion, this);
}

// One pixel is one drawing unit, with the origin at the lower left corner.
void CDrawingView::OnLeftDown(wxMouseEvent& event) {
    int height = GetClientSize().GetHeight();
    cad::PickPoint(event.GetX(), height - event.GetY(), 0.0);
}

void CDrawingView::OnMotion(wxMouseEvent& event) {
    if (auto* frame = wxDynamicCast(wxGetTopLevelParent(this), wxFrame)) {
        int height = GetClientSize().GetHeight();
        frame->SetStatusText(
            wxString::Format("%d.0000,%d.0000,0.0000", event.GetX(), height - event.GetY()), 1);
    }
    event.Skip();
}
