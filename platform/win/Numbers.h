#pragma once
// Decimal text of numbers in no locale. The host runs in the user's locale, where the C
// library would write and read "1,5"; on a command line a comma separates coordinates, and
// files must read back anywhere, so every number is written and read with a point.
#include <string>
#include <string_view>

namespace win {

// As "%.*f" writes it in the C locale.
std::string FormatFixed(double value, int decimals);
// As "%.*g" writes it in the C locale.
std::string FormatGeneral(double value, int precision);
// The whole text as one finite number: leading blanks, a sign, digits with a point and an
// exponent; nothing may follow. False (value untouched) otherwise.
bool ParseNumber(std::string_view text, double& value);
// The leading number of the text as strtod reads it in the C locale; 0 for none.
double ParseLeadingNumber(std::string_view text);

} // namespace win
