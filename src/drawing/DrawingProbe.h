#pragma once
// The drawing probe: what only the host can tell of a drawing (its own dates and where its
// insertion base point lies in the preview), read through a private host database.
#include <mutex>
#include <string>
#include <vector>

#include "platform/win/FileStatus.h"

class AcDbDatabase;
class AcDbDate;
class Block;
struct BITMAPINFOHEADER;

// Serialises the host library calls of the loader's worker and of the dialog thread. Never
// held while waiting for anything else, and never together with the load queue's lock.
extern std::mutex g_dwgReadLock;

// Reads the drawing at path into a private database. False when the host cannot read it
// (nothing changed). Otherwise sets the Block's dates for formats above code 4 and, with
// showInsPts, a TILEMODE 1 drawing and a bitmap, appends the insertion base point's marks as
// x, y pairs in bitmap pixels (from the left and from the bottom).
bool ProbeDrawing(const std::string& path, Block& block, bool showInsPts,
                  const BITMAPINFOHEADER* bitmap, std::vector<double>& points);

// The part of ProbeDrawing after the read, on a database already filled. The caller holds
// g_dwgReadLock when db belongs to the host's reading.
void ProbeDatabase(AcDbDatabase& db, Block& block, bool showInsPts, const BITMAPINFOHEADER* bitmap,
                   std::vector<double>& points);

// A calendar date of the drawing taken as local time (daylight saving as the system decides)
// in seconds since 1970 UTC; -1 when the date cannot be represented.
win::Time32 DrawingDateToTime(const AcDbDate& date);
