// Record text is bytes: valid UTF-8 stays as it is, anything else is read as Windows-1252.
#include "platform/win/Utf8Text.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8Text, ValidUtf8StaysAndAnythingElseIsWindows1252) {
    struct Case {
        std::string bytes, utf8;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"T\xC3\xBCr", "T\xC3\xBCr"},                // valid UTF-8: as it is
        {"T\xFCr", "T\xC3\xBCr"},                    // Windows-1252 u-umlaut
        {"\x80 5", "\xE2\x82\xAC 5"},                // the euro sign of 0x80
        {"\x81", "\xC2\x81"},                        // an undefined code keeps its value
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},            // an overlong form is no UTF-8
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"}, // nor is a surrogate
        {"ab\xC3", "ab\xC3\x83"},                    // nor a sequence cut at the end
    };
    for (const Case& c : cases) {
        EXPECT_EQ(win::BytesToUtf8(c.bytes), c.utf8) << c.bytes;
        EXPECT_TRUE(win::IsValidUtf8(win::BytesToUtf8(c.bytes)));
    }
}

} // namespace
