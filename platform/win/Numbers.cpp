/*
 * Converts doubles to and from text through to_chars and from_chars, which ignore the locale. Both
 * formatters share Format and both parsers share ReadLeading, which returns where the number
 * stopped.
 */
#include "platform/win/Numbers.h"

#include <charconv>
#include <cmath>

namespace win {
namespace {

std::string Format(double value, std::chars_format format, int precision) {
    // The largest double has 309 digits before the point, so with sign and point 89 decimals still
    // fit; text that does not fit becomes "0".
    char buf[400];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, format, precision);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

// Reads the number at the start of [p, end): blanks, one sign, then what from_chars takes.
const char* ReadLeading(const char* p, const char* end, double& value) {
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    bool bNegative = false;
    // from_chars takes a minus but no plus, so the sign is read here and a second one refused;
    // otherwise "+-5" would pass as -5.
    if (p < end && (*p == '+' || *p == '-'))
        bNegative = *p++ == '-';
    if (p == end || *p == '+' || *p == '-')
        return nullptr;
    double d = 0.0;
    const auto [stop, ec] = std::from_chars(p, end, d, std::chars_format::general);
    if (ec != std::errc() || stop == p)
        return nullptr;
    value = bNegative ? -d : d;
    return stop;
}

} // namespace

std::string FormatFixed(double value, int decimals) {
    return Format(value, std::chars_format::fixed, decimals < 0 ? 6 : decimals);
}

std::string FormatGeneral(double value, int precision) {
    return Format(value, std::chars_format::general, precision <= 0 ? 1 : precision);
}

bool ParseNumber(std::string_view text, double& value) {
    double d = 0.0;
    const char* end = text.data() + text.size();
    const char* stop = ReadLeading(text.data(), end, d);
    // "12mm" stops at the first m and is refused. from_chars also accepts "inf" and "nan", hence
    // the finite test.
    if (stop != end || !std::isfinite(d))
        return false;
    value = d;
    return true;
}

double ParseLeadingNumber(std::string_view text) {
    double d = 0.0;
    return ReadLeading(text.data(), text.data() + text.size(), d) ? d : 0.0;
}

} // namespace win
