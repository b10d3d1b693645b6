#pragma once
// The drawing probe: what only the host can tell of a drawing (its own dates and where its
// insertion base point lies in the preview), read through a private host database.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/FileStatus.h"

class AcDbDatabase;
class AcDbDate;
struct BITMAPINFOHEADER;

// Serialises the host library calls of the loader's worker and of the dialog thread. Never
// held while waiting for anything else, and never together with the load queue's lock.
extern std::mutex g_dwgReadLock;

// What the probe found of a drawing.
struct DrawingProbeResult {
    // The drawing's own dates; only for formats above code 4 (older ones keep the file's).
    bool bDates = false;
    win::Time32 timeCreated = 0;
    win::Time32 timeUpdated = 0;
    // The insertion base point's marks as x, y pairs in bitmap pixels (from the left and
    // from the bottom).
    std::vector<double> points;
};

// Reads the drawing at path into a private database. None when the host cannot read it.
// Otherwise the dates for format codes above 4 and, with showInsPts, a TILEMODE 1 drawing and
// a bitmap, the marks of its insertion base point.
std::optional<DrawingProbeResult> ProbeDrawing(const std::string& path, int nType, bool showInsPts,
                                               const BITMAPINFOHEADER* bitmap);

// The part of ProbeDrawing after the read, on a database already filled. The caller holds
// g_dwgReadLock when db belongs to the host's reading.
DrawingProbeResult ProbeDatabase(AcDbDatabase& db, int nType, bool showInsPts,
                                 const BITMAPINFOHEADER* bitmap);

// A calendar date of the drawing taken as local time (daylight saving as the system decides)
// in seconds since 1970 UTC; -1 when the date cannot be represented.
win::Time32 DrawingDateToTime(const AcDbDate& date);
