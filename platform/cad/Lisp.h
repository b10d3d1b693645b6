#pragma once
// The host's small LISP: strings, numbers, nil, T, symbols, (setq SYM value ...), (entlast),
// (acad_colordlg N [flag]), (getvar NAME), (setvar NAME value), (quote x), and the functions
// that modules register with ads_defun. Symbols belong to the drawing.
#include "platform/cad/ads.h"
#include "platform/cad/rxregistry.h"
#include <string>
#include <string_view>
#include <vector>

namespace cad {

struct PT_CAD_API LispValue {
    enum class Kind { Nil, T, Int, Real, Str, EName, List, Symbol };
    Kind kind = Kind::Nil;
    long i = 0;
    double r = 0.0;
    std::string s; // string text or symbol name (upper case)
    long ename[2] = {0, 0};
    std::vector<LispValue> list;

    bool IsNil() const { return kind == Kind::Nil; }
    // As the command line prints it: "text" quoted, nil, 12, 1.5, <Entity name: 1a>.
    std::string Print() const;
};

// Where the expression at the start of text ends: the length up to and with the parenthesis
// that closes it (outside strings), or npos while it is still open.
PT_CAD_API size_t LispExpressionEnd(std::string_view text);

// Reads and evaluates one expression. On failure returns false and sets error to the
// host's message ("; error: no function definition: FOO").
PT_CAD_API bool LispEval(const std::string& text, LispValue& result, std::string& error);

PT_CAD_API bool LispGetSymbol(const std::string& name, LispValue& value);
PT_CAD_API void LispSetSymbol(const std::string& name, const LispValue& value);
// A new drawing starts without symbols.
PT_CAD_API void LispResetSymbols();

// Conversions between values and result-buffer chains (chains allocated with ads_newrb).
PT_CAD_API resbuf* LispToResbuf(const LispValue& value);
PT_CAD_API bool LispFromResbuf(const resbuf*& rb, LispValue& value);

} // namespace cad
