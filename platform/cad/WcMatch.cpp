// The host's wild-card pattern language (case-sensitive):
//   #  a digit          @  a letter          .  a character that is neither
//   *  any sequence     ?  any character     ~  at the start of an alternative: negation
//   [...] one of        [~...] none of       `  the next character is literal
//   ,  separates alternatives; the string matches when any alternative does.
#include "platform/cad/ads.h"
#include <cctype>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

bool IsAlpha(unsigned char c) {
    return std::isalpha(c) != 0;
}
bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

// A bracket class starting after '['; sets end to the index after ']'. An unclosed bracket
// is taken as literal text from the '['.
bool ParseClass(std::string_view p, size_t start, size_t& end, bool& negated, std::string& members,
                std::vector<std::pair<char, char>>& ranges) {
    size_t i = start;
    negated = false;
    if (i < p.size() && p[i] == '~') {
        negated = true;
        ++i;
    }
    size_t first = i;
    // Inside brackets only a leading '~' and a '-' between two characters are special.
    while (i < p.size()) {
        char c = p[i];
        if (c == ']' && i != first) {
            end = i + 1;
            return true;
        }
        if (i + 2 < p.size() && p[i + 1] == '-' && p[i + 2] != ']') {
            ranges.emplace_back(c, p[i + 2]);
            i += 3;
            continue;
        }
        members.push_back(c);
        ++i;
    }
    return false;
}

bool ClassHas(const std::string& members, const std::vector<std::pair<char, char>>& ranges,
              char c) {
    if (members.find(c) != std::string::npos)
        return true;
    auto u = static_cast<unsigned char>(c);
    for (auto [lo, hi] : ranges)
        if (u >= static_cast<unsigned char>(lo) && u <= static_cast<unsigned char>(hi))
            return true;
    return false;
}

// Matches s against one alternative (no top-level commas). Iterative backtracking over the
// last '*' keeps the cost at O(|s| * |p|), so no pattern can make it run away.
bool MatchOne(std::string_view s, std::string_view p) {
    size_t si = 0, pi = 0;
    size_t starP = std::string_view::npos, starS = 0;
    while (si < s.size()) {
        bool matched = false;
        size_t next = pi;
        if (pi < p.size()) {
            char c = p[pi];
            unsigned char sc = static_cast<unsigned char>(s[si]);
            switch (c) {
            case '*':
                starP = pi++;
                starS = si;
                continue;
            case '?':
                matched = true;
                next = pi + 1;
                break;
            case '#':
                matched = IsDigit(sc);
                next = pi + 1;
                break;
            case '@':
                matched = IsAlpha(sc);
                next = pi + 1;
                break;
            case '.':
                matched = !IsAlpha(sc) && !IsDigit(sc);
                next = pi + 1;
                break;
            case '`':
                if (pi + 1 < p.size()) {
                    matched = s[si] == p[pi + 1];
                    next = pi + 2;
                } else {
                    matched = s[si] == '`';
                    next = pi + 1;
                }
                break;
            case '[': {
                size_t end = 0;
                bool negated = false;
                std::string members;
                std::vector<std::pair<char, char>> ranges;
                if (ParseClass(p, pi + 1, end, negated, members, ranges)) {
                    matched = ClassHas(members, ranges, s[si]) != negated;
                    next = end;
                } else {
                    matched = s[si] == '[';
                    next = pi + 1;
                }
                break;
            }
            default:
                matched = s[si] == c;
                next = pi + 1;
                break;
            }
        }
        if (matched) {
            ++si;
            pi = next;
        } else if (starP != std::string_view::npos) {
            pi = starP + 1;
            si = ++starS;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*')
        ++pi;
    return pi == p.size();
}

// Splits at commas that are neither escaped nor inside brackets.
std::vector<std::string_view> Alternatives(std::string_view p) {
    std::vector<std::string_view> out;
    size_t begin = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        char c = p[i];
        if (c == '`') {
            ++i;
            continue;
        }
        if (c == '[') {
            // only a bracket that closes is a class
            size_t end = 0;
            bool neg = false;
            std::string m;
            std::vector<std::pair<char, char>> r;
            if (ParseClass(p, i + 1, end, neg, m, r)) {
                i = end - 1;
            }
            continue;
        }
        if (c == ',') {
            out.push_back(p.substr(begin, i - begin));
            begin = i + 1;
        }
    }
    out.push_back(p.substr(begin));
    return out;
}

} // namespace

extern "C" int ads_wcmatch(const char* string, const char* pattern) {
    if (!string || !pattern)
        return RTERROR;
    std::string_view s(string);
    for (std::string_view alt : Alternatives(pattern)) {
        bool negate = !alt.empty() && alt[0] == '~';
        if (negate)
            alt.remove_prefix(1);
        if (MatchOne(s, alt) != negate)
            return RTNORM;
    }
    return RTERROR;
}
