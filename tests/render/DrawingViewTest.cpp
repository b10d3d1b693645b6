// cadhost's drawing view: what it shows of the current drawing, zooming about the cursor, and
// clicks that give drawing points to the prompt.
#include <gtest/gtest.h>

#include <cmath>
#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include "apps/cadhost/DrawingView.h"
#include "platform/cad/CommandProcessor.h"
#include "platform/cad/Host.h"
#include "platform/cad/dbmain.h"
#include "platform/dwgdb/DwgWriterBuild.h"
#include "tests/support/WxTest.h"

namespace {

// Lets the frame be shown, laid out and painted.
void Pump() {
    ptest::PumpFor(std::chrono::milliseconds(200));
}

// Each test gets its own window over its own drawing: two red lines on the axes, 100 and 50 long,
// and a red circle of radius 10 about (50, 25). The current drawing belongs to the host, not to
// the test, so the one that stood before is kept and put back.
struct ViewFixture : ::testing::Test {
    void SetUp() override {
        dwg::DrawingBuilder b;
        b.Layer("RED", 1);
        b.SetLayer("RED");
        b.Line(0, 0, 100, 0);
        b.Line(0, 0, 0, 50);
        b.Circle(50, 25, 10);
        // The drawing is made current before the view exists, so that the first paint already
        // finds it.
        m_previous = acdbHostSetCurDwg(b.Release());
        frame = new wxFrame(nullptr, wxID_ANY, "view", wxDefaultPosition, wxSize(400, 300));
        view = new CDrawingView(frame, *wxBLACK);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(view, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Show();
        frame->Raise();
        Pump();
        // This comes after the pump because the extents are fitted to the view's size, which the
        // sizer sets during layout.
        view->ZoomExtents();
        view->Update();
        Pump();
    }
    void TearDown() override {
        // wxWidgets deletes a top-level window later, from the event loop. The pump lets that
        // happen, so the view is gone before its drawing is swapped out.
        frame->Destroy();
        Pump();
        acdbHostSetCurDwg(std::move(m_previous));
    }
    // The colour the screen shows at a drawing point, or at one of the pixels next to it
    // when `near` is given (curves are drawn as short lines).
    wxColour ScreenAt(double x, double y, const wxColour* near = nullptr) {
        const dwg::RenderView& v = view->View();
        const wxSize s = view->GetClientSize();
        double px, py;
        dwg::WorldToPixel(v, s.GetWidth(), s.GetHeight(), x, y, px, py);
        wxClientDC dc(view);
        wxBitmap bmp(s.GetWidth(), s.GetHeight());
        wxMemoryDC mem(bmp);
        // This copies what the window really shows, so the frame must be on screen and painted by
        // now.
        mem.Blit(0, 0, s.GetWidth(), s.GetHeight(), &dc, 0, 0);
        // The bitmap must be out of the memory DC before it is converted.
        mem.SelectObject(wxNullBitmap);
        wxImage img = bmp.ConvertToImage();
        const int ix = static_cast<int>(std::lround(px)), iy = static_cast<int>(std::lround(py));
        // Searches the 3 x 3 pixels about the point. With no match, the centre pixel is returned
        // below, so a failed check reports a real colour. Nothing is clamped: the point must lie
        // at least one pixel inside the window.
        if (near)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const wxColour c(img.GetRed(ix + dx, iy + dy), img.GetGreen(ix + dx, iy + dy),
                                     img.GetBlue(ix + dx, iy + dy));
                    if (c == *near)
                        return c;
                }
        return wxColour(img.GetRed(ix, iy), img.GetGreen(ix, iy), img.GetBlue(ix, iy));
    }
    std::unique_ptr<AcDbDatabase> m_previous;
    wxFrame* frame = nullptr;
    CDrawingView* view = nullptr;
};

TEST_F(ViewFixture, ShowsTheWholeDrawingInItsColoursOnTheBackground) {
    double x0, y0, x1, y1;
    // Pixel rows run downwards, so the top left corner gives the smallest x and the largest y.
    view->ToWorld(0, 0, x0, y1);
    const wxSize s = view->GetClientSize();
    view->ToWorld(s.GetWidth(), s.GetHeight(), x1, y0);
    EXPECT_LT(x0, 0);
    EXPECT_GT(x1, 100);
    EXPECT_LT(y0, 0);
    EXPECT_GT(y1, 50);
    EXPECT_EQ(ScreenAt(50, 0), *wxRED);
    EXPECT_EQ(ScreenAt(40, 25, wxRED), *wxRED); // the circle's left side
    EXPECT_EQ(ScreenAt(50, 25), *wxBLACK);
    // 25 units from the circle's centre, so well outside its radius of 10.
    EXPECT_EQ(ScreenAt(70, 40), *wxBLACK);
}

TEST_F(ViewFixture, ZoomKeepsThePointUnderTheCursorAndExtentsComesBack) {
    const dwg::RenderView before = view->View();
    double x, y;
    view->ToWorld(100, 80, x, y);
    // The cursor is well off the middle of the window; a zoom about the centre would move the
    // point and fail.
    view->ZoomBy(2.0, 100, 80);
    double x2, y2;
    view->ToWorld(100, 80, x2, y2);
    EXPECT_NEAR(x2, x, 1e-9);
    EXPECT_NEAR(y2, y, 1e-9);
    EXPECT_NEAR(view->View().width, before.width / 2, 1e-9);
    view->ZoomExtents();
    EXPECT_NEAR(view->View().centerX, before.centerX, 1e-9);
    EXPECT_NEAR(view->View().width, before.width, 1e-9);
}

// A command that waits for a point, as INSERT's insertion point does.
double g_picked[3] = {0, 0, 0};
bool g_gotPoint = false;
class CPickCommand : public cad::Command {
public:
    cad::Step Start(cad::CommandContext& ctx) override {
        ctx.Ask("Insertion point: ");
        return cad::Step::Continue;
    }
    cad::Step Feed(cad::CommandContext&, const cad::Input& in) override {
        // Anything that is not a point is refused and the command goes on waiting.
        if (!in.ToPoint(g_picked))
            return cad::Step::Refuse;
        g_gotPoint = true;
        return cad::Step::End;
    }
};

TEST_F(ViewFixture, AClickGivesTheDrawingPointUnderItToThePromptThatWaits) {
    cad::RegisterCommand("PICKTEST", [] { return std::make_unique<CPickCommand>(); });
    cad::TypeText("PICKTEST\n");
    // The command has to be started and waiting before the click, or no prompt would take the
    // point.
    cad::ProcessInput();
    ASSERT_EQ(cad::CurrentPrompt(), "Insertion point: ");
    wxMouseEvent down(wxEVT_LEFT_DOWN), up(wxEVT_LEFT_UP);
    down.m_x = up.m_x = 120;
    down.m_y = up.m_y = 90;
    down.m_leftDown = true;
    down.SetEventObject(view);
    up.SetEventObject(view);
    view->GetEventHandler()->ProcessEvent(down);
    view->GetEventHandler()->ProcessEvent(up);
    // The click only supplies input; the command is fed when the input is processed.
    cad::ProcessInput();
    ASSERT_TRUE(g_gotPoint);
    double x, y;
    view->ToWorld(120, 90, x, y);
    EXPECT_NEAR(g_picked[0], x, 1e-9);
    EXPECT_NEAR(g_picked[1], y, 1e-9);
    EXPECT_TRUE(cad::IsCommandIdle());
    cad::UnregisterCommand("PICKTEST");
}

} // namespace
