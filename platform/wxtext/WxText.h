#pragma once
// Text of the host and its drawings is bytes; the toolkit wants characters. Valid UTF-8 is
// taken as UTF-8, anything else as Windows-1252, the code page of drawings and ini files.
#include <wx/string.h>

#include <string>
#include <string_view>

#include "platform/win/Utf8Text.h"

namespace wxtext {

inline wxString FromBytes(std::string_view bytes) {
    const std::string utf8 = win::BytesToUtf8(bytes);
    return wxString::FromUTF8(utf8.data(), utf8.size());
}

// Characters as the UTF-8 bytes the records keep.
inline std::string ToBytes(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return std::string(utf8.data(), utf8.length());
}

} // namespace wxtext
