#pragma once
// The printed catalog of a library folder: a header band on every page, then one entry per
// block in the block pane's order with its enlarged picture, name, description and file
// details, separated by grey bars. The same layout serves the browser's Print button and
// `ptdwg catalog`; only the device and the progress differ.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/WinTypes.h"

class Block;
class CatalogDevice;
class Directory;

inline constexpr const char* kCatalogTitle = "Partorium 3.17";
inline constexpr const char* kCatalogJobName = "Partorium Print";
inline constexpr double kCatalogFontPoints = 11.0;

// Layout in device units.
inline constexpr int kCatalogLeft = 1;          // left edge of every entry
inline constexpr int kCatalogEntryHeight = 384; // picture and text rectangles
inline constexpr int kCatalogEntryPitch = 404;  // entry and its separator bar
inline constexpr int kCatalogPageRoom = 520;    // a new page when less than this remains
inline constexpr int kCatalogPictureWidth = 520;
inline constexpr int kCatalogNameOffset = 530; // the name starts right of the picture
inline constexpr int kCatalogBarTop = 385;
inline constexpr int kCatalogBarBottom = 403;
inline constexpr int kCatalogHeaderPen = 5;
inline constexpr int kCatalogHeaderInset = 7;
inline constexpr int kCatalogPreviewScale = 2;
// Above this vertical resolution the details take three lines instead of four.
inline constexpr int kCatalogHiResDpi = 600;
inline constexpr COLORREF kCatalogSilver = RGB(0xC0, 0xC0, 0xC0);

// Text placement inside a rectangle, as the catalog uses it.
enum CatalogTextFlags : unsigned {
    kTextLeft = 0,
    kTextCenter = 1,
    kTextRight = 2,
    kTextTop = 0,
    kTextBottom = 4,
    kTextSingleLine = 8, // one line, no wrapping
};

// Draws UTF-8 text into the rectangle: single line, or broken into lines at spaces and line
// ends (a word wider than the rectangle is broken between characters, so nothing is lost
// to the right edge), cut to the rectangle; lines that would not fit its height are set
// closer, down to the font's size. Returns the number of lines laid out.
int DrawTextInRect(CatalogDevice& dc, std::string_view utf8, int left, int top, int right,
                   int bottom, unsigned flags);

// What the catalog reports while it runs, and asks of the one who started it.
class CatalogProgress {
public:
    virtual ~CatalogProgress() = default;
    virtual void SetRange(int nRows) = 0;
    virtual void SetPosition(int nRow) = 0;
    // True once the user asked to stop; the catalog stops before its next entry.
    virtual bool Cancelled() { return false; }
};

enum class CatalogResult { Done, Failed, Cancelled };

struct CatalogJob {
    Directory* directory = nullptr;
    std::vector<Block*> rows; // in the block pane's display order
    bool bPrint = true;       // bracket the drawing in a print job and pages
    int nSkipPages = 0;       // pages left out at the start
    int nPageLimit = -1;      // stop after this many page ends; -1: no limit
    CatalogProgress* progress = nullptr;
    // Shows one of the print system's failure messages ("StartDoc failed: 5", ...).
    std::function<void(const std::string&)> message;
    // Text of the file details' time stamps; the block pane's "%x, %X" by default.
    std::function<std::string(int32_t)> formatTime;
};

// Draws the header band with the product title and text at the top of the page and moves y
// below it.
void PrintPageHeader(CatalogDevice& dc, std::string_view text, int& y);

// Prints the catalog. Failure messages go to job.message; the catalog goes on after a page
// failure, and stops after a failed start of the job (nothing could reach the printer).
CatalogResult PrintCatalog(CatalogDevice& dc, const CatalogJob& job);

// The details text of one entry: four lines, or three with the file type and size together
// on a device of more than 600 dots per inch.
std::string CatalogDetails(const Block& block, bool bHiRes,
                           const std::function<std::string(int32_t)>& formatTime);

// Bytes of a record (UTF-8 where valid, else Windows-1252) as UTF-8.
std::string CatalogText(std::string_view bytes);
