#pragma once
// The drawing area of the main window: the current drawing drawn on the model space
// background, zoomed with the wheel, panned by dragging, and a click giving the point that a
// prompt waits for. ZOOM (Extents, All, a scale factor) works on it.
#include <cstddef>
#include <wx/panel.h>
#include <wx/timer.h>

#include "platform/dwgdb/Render.h"

class AcDbDatabase;

class CDrawingView : public wxPanel {
public:
    CDrawingView(wxWindow* parent, const wxColour& background);
    ~CDrawingView() override;

    void ZoomExtents();
    void ZoomBy(double factor, double px, double py); // about a pixel of the view
    const dwg::RenderView& View() const { return m_view; }
    // The view's pixel under a drawing point and back.
    void ToWorld(double px, double py, double& x, double& y) const;

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMiddleDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnWheel(wxMouseEvent& event);
    void OnPoll(wxTimerEvent& event);

    wxColour m_background;
    dwg::RenderView m_view;
    bool m_fitted = false;
    // Drawing changes are noticed by polling: commands of the host and of modules change the
    // database without telling the view.
    wxTimer m_poll;
    AcDbDatabase* m_lastDb = nullptr;
    size_t m_lastCount = 0;
    bool m_dragging = false, m_dragMoved = false;
    wxPoint m_dragStart, m_dragLast;
};
