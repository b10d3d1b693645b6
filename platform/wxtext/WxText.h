#pragma once
// Text of the host and its drawings is bytes; the toolkit wants characters. Valid UTF-8 is
// taken as UTF-8, anything else as Windows-1252, the code page of drawings and ini files.
#include <wx/string.h>
#include <wx/strconv.h>

#include <string>
#include <string_view>

namespace wxtext {

inline wxString FromBytes(std::string_view bytes) {
    wxString text = wxString::FromUTF8(bytes.data(), bytes.size());
    if (text.empty() && !bytes.empty())
        text = wxString(bytes.data(), wxCSConv(wxFONTENCODING_CP1252), bytes.size());
    return text;
}

// Characters as the UTF-8 bytes the records keep.
inline std::string ToBytes(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return std::string(utf8.data(), utf8.length());
}

} // namespace wxtext
