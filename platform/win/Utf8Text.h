#pragma once
// Record text is bytes: valid UTF-8 is taken as UTF-8, anything else as Windows-1252.
#include <string>
#include <string_view>

namespace win {

bool IsValidUtf8(std::string_view bytes);
// The bytes as UTF-8 under that rule.
std::string BytesToUtf8(std::string_view bytes);

} // namespace win
