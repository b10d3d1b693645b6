#pragma once
// The block pane's list (control 1007): one row per Block in four views, drawn by the control
// itself and only where rows are on show. A row is a Block pointer and a picture index, its
// texts are read from the Block as the row is painted, and its picture is asked for then: a
// folder of any size is put into the pane, sorted and shown in time that does not grow with
// it, and no picture is made for the toolkit before its row is painted.
//
// The interface follows the toolkit's list control where it has the same job (rows, states,
// columns, item rectangles, and its list events: selected, activated, right click, column
// click), so that the pane's code reads as list code.
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <wx/containr.h>
#include <wx/listbase.h>
#include <wx/window.h>

class Block;
class CBlockHeader;
class CBlockRows;
class wxBitmap;
class wxHeaderCtrl;
class wxHeaderCtrlEvent;

class CBlockListCtrl : public wxNavigationEnabled<wxWindow> {
public:
    // Views: 0 large icons, 1 small icons, 2 list, 3 report.
    enum { kLargeIcons = 0, kSmallIcons, kList, kReport };
    // The icon view's spacing and the pictures' sizes.
    static constexpr int kLargeCellWidth = 142, kLargeCellHeight = 120;
    static constexpr int kLargePictureWidth = 130, kLargePictureHeight = 96;
    static constexpr int kSmallPictureWidth = 66, kSmallPictureHeight = 49;
    // Small icons and list: the picture with its label beside it, in cells this wide.
    static constexpr int kSmallCellWidth = 200;

    // The picture nImage of the shown folder's large or small list, made for the toolkit;
    // null when there is none. Asked for only while a row is painted.
    using PictureSource = std::function<const wxBitmap*(int nImage, bool bLarge)>;

    CBlockListCtrl(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);
    ~CBlockListCtrl() override;

    // Rows.
    int GetItemCount() const { return int(m_rows.size()); }
    void DeleteAllItems();
    // A row without a Block at nPos (clamped); returns its index.
    // Texts are bytes as the library keeps them (UTF-8, else Windows-1252).
    long InsertItem(long nPos, const std::string& text);
    // Column 0 of a row without a Block (a row with one shows the Block's name).
    void SetItemText(long nRow, const std::string& text);
    void SetItemBlock(long nRow, Block* pBlock);
    Block* GetBlock(long nRow) const;
    void SetItemImage(long nRow, int nImage);
    int GetItemImage(long nRow) const;
    // -1 when no row carries the Block.
    long FindBlock(const Block* pBlock) const;
    // The text a cell shows: the Block's name, format label, description, size and dates.
    wxString GetItemText(long nRow, int nColumn = 0) const;
    // The row's texts or picture changed: it is painted again if it is on show.
    void RefreshItem(long nRow);
    // The rows are painted again (not the header).
    void RefreshRows();
    // A stable sort of the rows; selection and focus stay with their rows.
    void SortItems(const std::function<bool(const Block*, const Block*)>& less);
    // Puts the rows in a new order: row i becomes the row that was order[i] (a permutation
    // of the rows); selection and focus stay with their rows.
    void ApplyOrder(const std::vector<long>& order);

    // Selection (one row at most) and focus. Selecting a row sends wxEVT_LIST_ITEM_SELECTED.
    long GetSelectedRow() const { return m_nSelected; }
    long GetFocusedRow() const { return m_nFocused; }
    void SetItemState(long nRow, long state, long stateMask);
    long GetItemState(long nRow, long stateMask) const;
    void EnsureVisible(long nRow);
    // The first row wholly or partly on show.
    long GetTopItem() const;
    // How many cells the view shows at most in the items window's present size, those cut
    // by its edges included.
    long CellsInSight() const;
    // Rectangles and hit tests in the coordinates of the items window (GetItemsWindow()).
    bool GetItemRect(long nRow, wxRect& rect, int code = wxLIST_RECT_BOUNDS) const;
    long HitTestRow(const wxPoint& point, int& flags) const;

    // View and columns (the columns are shown in the report view).
    int GetView() const { return m_nView; }
    void SetView(int nView);
    bool InReportView() const { return m_nView == kReport; }
    void InsertColumn(int nColumn, const wxString& title, int nWidth);
    // As the toolkit's list control takes it; every column is left-aligned.
    void InsertColumn(int nColumn, const wxString& title, int /*nFormat*/, int nWidth) {
        InsertColumn(nColumn, title, nWidth);
    }
    int GetColumnCount() const { return int(m_columns.size()); }
    int GetColumnWidth(int nColumn) const;
    void SetColumnWidth(int nColumn, int nWidth);

    void SetPictureSource(PictureSource source) { m_pictures = std::move(source); }
    // The child window that shows the rows and takes their clicks and keys.
    wxWindow* GetItemsWindow() const;
    wxHeaderCtrl* GetHeader() const;

    // Layout of the rows in the current view (items window client coordinates unscrolled).
    struct Geometry {
        int cellWidth = 0, cellHeight = 0;
        bool bColumns = false; // the list view: rows flow down, then to the next column
        int perLine = 1;       // cells across (icon views) or down (list view)
    };
    Geometry CurrentGeometry() const;

private:
    friend class CBlockRows;
    struct Row {
        Block* pBlock = nullptr;
        int nImage = -1;
        std::string text; // column 0 of a row without a Block
    };
    struct Column {
        wxString title;
        int nWidth = 0;
    };

    void Select(long nRow, bool bNotify);
    void SetFocusedRow(long nRow);
    void SendListEvent(wxEventType type, long nRow, int nColumn = -1);
    void RowsChanged();
    void LayOut();
    void OnSize(wxSizeEvent& event);
    void OnHeaderClick(wxHeaderCtrlEvent& event);
    void OnHeaderResize(wxHeaderCtrlEvent& event);
    wxRect CellRect(long nRow) const;
    // The picture of a row, or null.
    const wxBitmap* Picture(const Row& row, bool bLarge) const;

    std::vector<Row> m_rows;
    mutable std::unordered_map<const Block*, long> m_rowOf;
    mutable bool m_bRowOfValid = false;
    std::vector<Column> m_columns;
    long m_nSelected = -1;
    long m_nFocused = -1;
    int m_nView = kReport;
    PictureSource m_pictures;
    CBlockHeader* m_pHeader = nullptr;
    CBlockRows* m_pRows = nullptr;
};
