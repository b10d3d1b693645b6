// The files that sit beside a drawing: its lock file and its two side files.
#include "src/drawing/BlockFile.h"

namespace {

// Derives the paths of a drawing's companion files by string work alone, without looking at the
// disk. The bitmap's path swaps a trailing .dwg of any case, the lock's path swaps the last three
// characters, and the description's path moves into a subfolder beside the drawing.
bool EndsWithNoCase(const std::string& s, std::string_view tail) {
    if (s.size() < tail.size())
        return false;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        char a = s[s.size() - tail.size() + i];
        char b = tail[i];
        // Folds the path's letter alone, so the tail must be passed in lower case.
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

std::string WithoutDwgExtension(const std::string& path) {
    return EndsWithNoCase(path, ".dwg") ? path.substr(0, path.size() - 4) : path;
}

} // namespace

std::string LockFilePath(const std::string& drawingPath) {
    // The host's lock replaces the extension's three letters: "door.dwg" -> "door.DWK".
    if (drawingPath.size() < 3)
        return drawingPath + "DWK";
    return drawingPath.substr(0, drawingPath.size() - 3) + "DWK";
}

std::string BitmapSideFilePath(const std::string& drawingPath) {
    return WithoutDwgExtension(drawingPath) + ".bmp";
}

std::string DescriptionSideFilePath(const std::string& drawingPath) {
    const std::size_t slash = drawingPath.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : drawingPath.substr(0, slash + 1);
    std::string title = slash == std::string::npos ? drawingPath : drawingPath.substr(slash + 1);
    const std::size_t dot = title.find_last_of('.');
    // Cuts at the last dot, so "door.v2.dwg" gives "door.v2"; a name whose one dot comes first,
    // such as ".dwg", stays whole.
    if (dot != std::string::npos && dot > 0)
        title.resize(dot);
    return folder + kSideFileFolder + "/" + title + ".lsa";
}
