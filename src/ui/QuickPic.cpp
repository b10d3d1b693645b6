/*
 * Renders a block's picture at popup size, shows it in a modal window and takes that down at the
 * next key or press. ShowQuickPic draws the picture, registers the popup with the dialog and
 * blocks in ShowModal. CloseQuickPic ends that loop and posts ID_QUICKPIC_CLOSED, whose handler
 * clears the registered pointer. While the pointer is set no second popup opens, so BindQuickPic
 * has to run before the first ShowQuickPic.
 */
#include "src/ui/QuickPic.h"

#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/image.h>

#include "platform/win/ImageList.h"
#include "src/drawing/Thumbnails.h"
#include "src/library/Block.h"
#include "src/library/Directory.h"
#include "src/ui/BlockPane.h"
#include "src/ui/LibraryDlg.h"

namespace {

// The pane's picture sits at 1,1 of a 132 x 98 bitmap whose 131 x 97 area from 1,1 is
// stretched over the whole popup.
constexpr int kPaneCopyWidth = 132;
constexpr int kPaneCopyHeight = 98;

// A wxImage holds packed RGB bytes with no row padding, so one pointer runs through all rows. The
// top byte of a source pixel is dropped: 0x00FF8000 gives 255, 128, 0.
wxBitmap ToWxBitmap(const win::Bitmap& picture) {
    wxImage image(picture.Width(), picture.Height(), false);
    unsigned char* rgb = image.GetData();
    for (int y = 0; y < picture.Height(); ++y) {
        const uint32_t* row = picture.Row(y);
        for (int x = 0; x < picture.Width(); ++x, rgb += 3) {
            rgb[0] = uint8_t(row[x] >> 16);
            rgb[1] = uint8_t(row[x] >> 8);
            rgb[2] = uint8_t(row[x]);
        }
    }
    return wxBitmap(image);
}

} // namespace

win::Bitmap DrawQuickPicPicture(Directory& directory, Block& block) {
    win::Bitmap picture(kQuickPicWidth, kQuickPicHeight);
    win::RasterDC dc(picture);
    if (block.m_nImage != 0 && DrawBlockPreview(directory, block, dc, 0, 0, 1, true))
        return picture;
    const CImageList& list =
        directory.m_imlLarge.IsCreated() ? directory.m_imlLarge : directory.m_imlSmall;
    int cx = 0, cy = 0;
    std::vector<uint32_t> pixels;
    // Falls back to image 0 when the block's own has no pixels; with neither, the picture goes
    // back as it stands.
    if (!list.GetImageSize(cx, cy) ||
        (!list.GetPixels(block.m_nImage, pixels) && !list.GetPixels(0, pixels)))
        return picture;
    win::Bitmap copy(kPaneCopyWidth, kPaneCopyHeight);
    // The one-pixel offset leaves room for 131 x 97 pixels; a larger image is cut at the right and
    // bottom, while the index still steps by its full width cx.
    for (int y = 0; y < cy && y + 1 < kPaneCopyHeight; ++y)
        for (int x = 0; x < cx && x + 1 < kPaneCopyWidth; ++x)
            copy.Row(y + 1)[x + 1] = pixels[std::size_t(y) * cx + x];
    const int srcW = kPaneCopyWidth - 1, srcH = kPaneCopyHeight - 1;
    for (int y = 0; y < kQuickPicHeight; ++y) {
        // Nearest-pixel stretch in whole numbers. The last row, 189, reads 1 + 189 * 97 / 190 =
        // 97, the last row of the copy.
        const uint32_t* src = copy.Row(1 + y * srcH / kQuickPicHeight);
        uint32_t* dst = picture.Row(y);
        for (int x = 0; x < kQuickPicWidth; ++x)
            dst[x] = src[1 + x * srcW / kQuickPicWidth];
    }
    return picture;
}

CQuickPicWnd::CQuickPicWnd(CLibraryDlg& dlg, const win::Bitmap& picture)
    : wxDialog(&dlg, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxFRAME_TOOL_WINDOW | wxSTAY_ON_TOP, kWindowName),
      m_bitmap(ToWxBitmap(picture)) {
    SetClientSize(kQuickPicWidth, kQuickPicHeight);
    // Centred over the dialog's window, halves truncated.
    const wxRect owner = dlg.GetRect();
    const wxSize size = GetSize();
    Move(owner.x + owner.width / 2 - size.x / 2, owner.y + owner.height / 2 - size.y / 2);
    // The picture fills a child that takes the keys: a dialog with no child of its own is
    // given no key events by the toolkit.
    m_canvas = new wxWindow(this, wxID_ANY, wxPoint(0, 0), wxSize(kQuickPicWidth, kQuickPicHeight),
                            wxWANTS_CHARS | wxBORDER_NONE);
    m_canvas->SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_canvas->Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        wxPaintDC dc(m_canvas);
        dc.DrawBitmap(m_bitmap, 0, 0);
    });
    // The events are not skipped, so the key or press that closes the popup does nothing else.
    const auto close = [this](wxEvent&) { CloseQuickPic(); };
    for (const auto& type : {wxEVT_LEFT_DOWN, wxEVT_MIDDLE_DOWN, wxEVT_RIGHT_DOWN}) {
        m_canvas->Bind(type, close);
        Bind(type, close);
    }
    m_canvas->Bind(wxEVT_KEY_DOWN, close);
    Bind(wxEVT_CHAR_HOOK, close);
    m_canvas->Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { CloseQuickPic(); });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { CloseQuickPic(); });
    // Any press anywhere reaches the popup once it is up.
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& event) {
        event.Skip();
        // wxEVT_INIT_DIALOG comes before the window is shown, so focus and capture wait for the
        // event loop. The popup may be closing by then.
        CallAfter([this] {
            if (m_bClosing)
                return;
            Raise();
            m_canvas->SetFocus();
            if (!m_canvas->HasCapture())
                m_canvas->CaptureMouse();
        });
    });
}

void CQuickPicWnd::CloseQuickPic() {
    if (m_bClosing)
        return;
    // Set first, because releasing the mouse or ending the loop can bring another closing event in
    // here.
    m_bClosing = true;
    if (m_canvas->HasCapture())
        m_canvas->ReleaseMouse();
    if (wxWindow* parent = GetParent()) {
        wxCommandEvent closed(wxEVT_MENU, ID_QUICKPIC_CLOSED);
        closed.SetEventObject(this);
        wxPostEvent(parent, closed);
    }
    if (IsModal())
        EndModal(wxID_CANCEL);
}

void BindQuickPic(CLibraryDlg& dlg) {
    dlg.Bind(
        wxEVT_MENU,
        [&dlg](wxCommandEvent& event) {
            // The posted event can arrive after the popup is destroyed: its pointer is only
            // compared, not followed.
            if (event.GetEventObject() == dlg.QuickPic())
                dlg.SetQuickPic(nullptr);
        },
        ID_QUICKPIC_CLOSED);
}

void ShowQuickPic(CLibraryDlg& dlg, Block& block) {
    Directory* pDirectory = g_pCurrentDirectory;
    if (!pDirectory || dlg.QuickPic())
        return;
    // The popup keeps its own bitmap, so it needs neither the block nor the folder while ShowModal
    // handles events.
    auto* popup = new CQuickPicWnd(dlg, DrawQuickPicPicture(*pDirectory, block));
    dlg.SetQuickPic(popup);
    popup->ShowModal();
    // The dialog forgets it on command 104; the window itself goes now.
    popup->Destroy();
}
