#pragma once
// Within this library: FindFiles hands the names it reads to the kept folder listings that
// ResolvePath, MayExist and FolderLook answer from, so that a folder just enumerated is not
// read again for its side files.
#include "platform/win/Path.h"

#include <memory>
#include <string>
#include <string_view>

namespace win {

class ListingRecorder {
public:
    // Records only when the open folder dirFd has settled (see Path.cpp).
    ListingRecorder(std::string_view folder, int dirFd);
    ~ListingRecorder();
    bool Recording() const { return m_listing != nullptr; }
    void Add(std::string_view name);
    void Drop() { m_listing.reset(); }
    // Keeps what was recorded; a folder that changed meanwhile is read again at the next
    // look, as its times differ.
    void Keep();

private:
    std::string m_key;
    std::shared_ptr<FolderListing> m_listing;
};

} // namespace win
