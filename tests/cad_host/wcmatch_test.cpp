// The host's wild-card language, case by case.
#include "platform/cad/ads.h"
#include <gtest/gtest.h>

namespace {

struct Case {
    const char* string;
    const char* pattern;
    bool match;
};

const Case kCases[] = {
    // literals and case: matching is case-sensitive
    {"DOOR", "DOOR", true},
    {"door", "DOOR", false},
    {"DOOR", "DOO", false},
    {"", "", true},
    {"", "*", true},
    {"x", "", false},
    // # digit, @ letter, . neither
    {"A1", "@#", true},
    {"AB", "@#", false},
    {"11", "@#", false},
    {"-", ".", true},
    {" ", ".", true},
    {"a", ".", false},
    {"5", ".", false},
    // * any run, ? one character
    {"BIGDOOR", "*door*", false},
    {"bigdoor", "*door*", true},
    {"door", "*door*", true},
    {"doorframe", "door*", true},
    {"xdoor", "door*", false},
    {"abc", "a?c", true},
    {"ac", "a?c", false},
    {"aXXXbYYYc", "a*b*c", true},
    {"aXXXbYYY", "a*b*c", false},
    {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*c", false},
    // ~ negates an alternative when it comes first, is literal elsewhere
    {"door", "~door", false},
    {"window", "~door", true},
    {"a~b", "a~b", true},
    // brackets: one of, ranges, negation, literal ] and - at their places
    {"B", "[ABC]", true},
    {"D", "[ABC]", false},
    {"E", "[A-G]", true},
    {"H", "[A-G]", false},
    {"H", "[~A-G]", true},
    {"E", "[~A-G]", false},
    {"~", "[A~BC]", true},
    {"-", "[-ABC]", true},
    {"-", "[ABC-]", true},
    {"-", "[~-ABC]", false},
    {"]", "[]ABC]", true},
    {"]", "[~]ABC]", false},
    {"x", "[~]ABC]", true},
    {"[", "[", true}, // an unclosed bracket is text
    // commas separate alternatives; each ~ belongs to its own alternative
    {"window", "door,window", true},
    {"wall", "door,window", false},
    {"Name", "???,~*m*,N*", true},
    {"Nmae", "???,~*m*", false},
    {"abc", "???,~*m*", true},
    {"door", "*door,window*", true},
    {"a,b", "[,]", false}, // a one-character string only
    {",", "[,]", true},
    // back-quote makes the next character literal
    {"a,b", "*`,*", true},
    {"ab", "*`,*", false},
    {"a*b", "a`*b", true},
    {"axb", "a`*b", false},
    {"~AB", "`~AB", true},
    {"#", "`#", true},
    {"1", "`#", false},
    {"a\\b", "*`\\*", true},
    {"a`", "a`", true}, // a trailing back-quote is itself
};

TEST(WcMatch, EverySpecialCharacterAlternativesEscapesAndCase) {
    for (const Case& c : kCases) {
        EXPECT_EQ(ads_wcmatch(c.string, c.pattern) == RTNORM, c.match)
            << "\"" << c.string << "\" against \"" << c.pattern << "\"";
    }
}

TEST(WcMatch, NullArgumentsAreNoMatch) {
    EXPECT_EQ(ads_wcmatch(nullptr, "*"), RTERROR);
    EXPECT_EQ(ads_wcmatch("x", nullptr), RTERROR);
}

} // namespace
