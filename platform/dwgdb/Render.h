#pragma once
// Drawing a database's entities in plan view through a window of the drawing onto any
// drawing surface (the software raster, a toolkit device context). Shared by the host's
// drawing view and the previews the writer stores. No window toolkit here.
#include "platform/cad/dbmain.h"
#include "platform/win/DrawSurface.h"

#include <cstdint>

namespace dwg {

// The part of the drawing shown: its centre and size in drawing units. The surface shows
// all of it, centred, with equal scale in x and y.
struct RenderView {
    double centerX = 0, centerY = 0;
    double width = 1, height = 1;
};

struct RenderOptions {
    COLORREF background = RGB(0, 0, 0); // colour 7 is white on dark, black on light ones
    int maxBlockDepth = 16;             // nested block references deeper than this are skipped
    bool fillBackground = true;
};

// The host palette (ACI): index 0..255 to a colour. 0 and 256 (BYBLOCK, BYLAYER) give white.
COLORREF AciToRgb(int index);
// What colour 7 (and BYBLOCK at the top level) shows as on a background.
COLORREF ForegroundFor(COLORREF background);

// The extents in plan view of a block's entities (model space by default); false when it
// has nothing to show.
bool BlockExtents(AcDbDatabase& db, AcDbObjectId block, double& minX, double& minY, double& maxX,
                  double& maxY);
// A view that shows the extents with a small margin (a default window when empty).
RenderView ExtentsView(AcDbDatabase& db, AcDbObjectId block, int pixelWidth, int pixelHeight);

// The view grown in one direction to the proportions of a picture of w x h pixels.
RenderView FitAspect(const RenderView& view, int pixelWidth, int pixelHeight);

// Draws the block's entities (model space when `block` is null) into (0,0)-(w,h) of the
// surface. Layers that are off or frozen are not drawn.
void RenderBlock(AcDbDatabase& db, AcDbObjectId block, win::DrawSurface& surface, int width,
                 int height, const RenderView& view, const RenderOptions& options = {});

// Pixel (x down from the top) to drawing coordinates and back, for the same view and size.
void PixelToWorld(const RenderView& view, int width, int height, double px, double py, double& x,
                  double& y);
void WorldToPixel(const RenderView& view, int width, int height, double x, double y, double& px,
                  double& py);

} // namespace dwg
