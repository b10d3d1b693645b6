// The small LISP of the host: a reader, an evaluator over a few functions, and symbols.
#include "platform/cad/Lisp.h"
#include "platform/cad/Host.h"
#include "platform/cad/HostState.h"
#include "platform/cad/SysVars.h"
#include "platform/win/Numbers.h"
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace cad {
namespace {

// Reads a LISP expression, evaluates it and converts values to and from resbuf chains. LispEval
// has Reader turn text into a tree of LispValue, which Eval then walks; ads_invoke builds such a
// tree from a resbuf chain and needs no reader. Symbols live in one map shared by the whole
// process, under upper-case names. Nil is at once the empty list and the value of an unset symbol,
// and code here relies on a List value never being empty. Failures travel back as false with a
// message, which LispEval hands to its caller and ads_invoke prints.
constexpr int kMaxDepth = 100; // nesting deeper than this is refused, not recursed into

std::map<std::string, LispValue>& Symbols() {
    // Allocated once and never destroyed, so a lookup made while the process shuts down still
    // finds a valid map.
    static auto* symbols = new std::map<std::string, LispValue>;
    return *symbols;
}

LispValue Nil() {
    return {};
}
LispValue T() {
    LispValue v;
    v.kind = LispValue::Kind::T;
    return v;
}
LispValue Int(long i) {
    LispValue v;
    v.kind = LispValue::Kind::Int;
    v.i = i;
    return v;
}
LispValue Real(double r) {
    LispValue v;
    v.kind = LispValue::Kind::Real;
    v.r = r;
    return v;
}
LispValue Str(std::string s) {
    LispValue v;
    v.kind = LispValue::Kind::Str;
    v.s = std::move(s);
    return v;
}

// Reads from pos onward and keeps only a reference to the text, so the caller's string must
// outlive the reader. After a failure error holds the message and pos is of no further use.
struct Reader {
    const std::string& text;
    size_t pos = 0;
    std::string error;

    void SkipSpace() {
        while (pos < text.size()) {
            char c = text[pos];
            if (c == ';') {
                // Stops at the newline without taking it; the next turn of the outer loop skips it
                // as white space.
                while (pos < text.size() && text[pos] != '\n')
                    ++pos;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++pos;
            } else {
                break;
            }
        }
    }

    bool ReadString(LispValue& out) {
        ++pos; // opening quote
        std::string s;
        while (pos < text.size() && text[pos] != '"') {
            char c = text[pos++];
            if (c == '\\' && pos < text.size()) {
                char e = text[pos++];
                switch (e) {
                case 'n':
                    s += '\n';
                    break;
                case 't':
                    s += '\t';
                    break;
                case 'r':
                    s += '\r';
                    break;
                case 'e':
                    s += '\x1b';
                    break;
                default:
                    s += e;
                    break;
                }
            } else {
                s += c;
            }
        }
        if (pos >= text.size()) {
            error = "; error: malformed string on input";
            return false;
        }
        ++pos;
        out = Str(s);
        return true;
    }

    // Each list level and each quote mark adds one to depth, so a long run of either is refused
    // before it can exhaust the stack.
    bool Read(LispValue& out, int depth) {
        if (depth > kMaxDepth) {
            error = "; error: expression nested too deeply";
            return false;
        }
        SkipSpace();
        if (pos >= text.size()) {
            error = "; error: malformed list on input";
            return false;
        }
        char c = text[pos];
        if (c == '(') {
            ++pos;
            LispValue list;
            list.kind = LispValue::Kind::List;
            for (;;) {
                SkipSpace();
                if (pos >= text.size()) {
                    error = "; error: malformed list on input";
                    return false;
                }
                if (text[pos] == ')') {
                    ++pos;
                    break;
                }
                LispValue item;
                if (!Read(item, depth + 1))
                    return false;
                list.list.push_back(std::move(item));
            }
            // "()" becomes nil. Eval depends on this, since it takes the first element of a list
            // without checking for one.
            out = list.list.empty() ? Nil() : list;
            return true;
        }
        if (c == ')') {
            // The list loop consumes its own closing parenthesis, so one met here stands where an
            // expression should begin.
            error = "; error: extra right paren on input";
            return false;
        }
        if (c == '"')
            return ReadString(out);
        if (c == '\'') {
            ++pos;
            LispValue quoted;
            if (!Read(quoted, depth + 1))
                return false;
            // 'x is stored as (QUOTE x), so Eval needs no special case for the quote mark.
            LispValue q;
            q.kind = LispValue::Kind::Symbol;
            q.s = "QUOTE";
            LispValue form;
            form.kind = LispValue::Kind::List;
            form.list = {q, quoted};
            out = form;
            return true;
        }
        // The first character cannot be a delimiter here, as those were dealt with above, so an
        // atom has at least one character and reading always moves on.
        size_t start = pos;
        while (pos < text.size() && !std::isspace(static_cast<unsigned char>(text[pos])) &&
               text[pos] != '(' && text[pos] != ')' && text[pos] != '"' && text[pos] != ';')
            ++pos;
        std::string atom = text.substr(start, pos - start);
        char* end = nullptr;
        // strtol reports overflow only through errno and does not clear it on success, so it is
        // reset first. "12" becomes an Int; "12.5" stops at the point, and a number too large for
        // long also falls through to the attempt as a real. What neither accepts becomes a symbol.
        errno = 0;
        long i = std::strtol(atom.c_str(), &end, 10);
        if (end && *end == '\0' && !atom.empty() && errno == 0) {
            out = Int(i);
            return true;
        }
        double r = 0.0;
        if (win::ParseNumber(atom, r)) {
            out = Real(r);
            return true;
        }
        std::string name = Upper(atom);
        if (name == "NIL") {
            out = Nil();
        } else if (name == "T") {
            out = T();
        } else {
            out.kind = LispValue::Kind::Symbol;
            out.s = name;
        }
        return true;
    }
};

bool Eval(const LispValue& form, LispValue& out, std::string& error, int depth);

// Starts at 1 because element 0 is the function name. Arguments are evaluated from left to right
// and the first error ends the call.
bool EvalArgs(const LispValue& form, std::vector<LispValue>& args, std::string& error, int depth) {
    for (size_t k = 1; k < form.list.size(); ++k) {
        LispValue v;
        if (!Eval(form.list[k], v, error, depth + 1))
            return false;
        args.push_back(std::move(v));
    }
    return true;
}

bool BadArgs(std::string& error, const char* what) {
    error = std::string("; error: bad argument type: ") + what;
    return false;
}

bool FromVar(const std::string& name, LispValue& out) {
    resbuf rb{};
    if (ads_getvar(name.c_str(), &rb) != RTNORM) {
        // A variable the host does not know gives nil and not an error.
        out = Nil();
        return true;
    }
    const resbuf* p = &rb;
    bool ok = LispFromResbuf(p, out);
    // ads_getvar leaves the string to its caller, and LispFromResbuf has already copied it into
    // v.s. The test uses rb because p has been moved past the node.
    if (rb.restype == RTSTR)
        std::free(rb.resval.rstring);
    return ok;
}

bool Eval(const LispValue& form, LispValue& out, std::string& error, int depth) {
    if (depth > kMaxDepth) {
        error = "; error: expression nested too deeply";
        return false;
    }
    if (form.kind == LispValue::Kind::Symbol) {
        // The return value is ignored on purpose of the language: an unset symbol evaluates to
        // nil.
        LispGetSymbol(form.s, out);
        return true;
    }
    if (form.kind != LispValue::Kind::List) {
        out = form;
        return true;
    }
    const LispValue& head = form.list.front();
    if (head.kind != LispValue::Kind::Symbol) {
        error = "; error: bad function: " + head.Print();
        return false;
    }
    const std::string& fn = head.s;
    if (fn == "QUOTE") {
        out = form.list.size() > 1 ? form.list[1] : Nil();
        return true;
    }
    if (fn == "SETQ") {
        // Name and value pairs plus the SETQ itself make an odd length: (setq a 1 b 2) has 5
        // elements.
        if (form.list.size() < 3 || form.list.size() % 2 == 0)
            return BadArgs(error, "setq");
        out = Nil();
        // Pairs are handled in order, so (setq a 1 b a) sets b to 1 as well. An error in a later
        // pair leaves the earlier assignments in place, and the result is the last value.
        for (size_t k = 1; k + 1 < form.list.size(); k += 2) {
            if (form.list[k].kind != LispValue::Kind::Symbol)
                return BadArgs(error, form.list[k].Print().c_str());
            if (!Eval(form.list[k + 1], out, error, depth + 1))
                return false;
            LispSetSymbol(form.list[k].s, out);
        }
        return true;
    }
    // QUOTE and SETQ had to come before this point because they take their arguments unevaluated.
    // Everything below works on evaluated values.
    std::vector<LispValue> args;
    if (!EvalArgs(form, args, error, depth))
        return false;
    if (fn == "ENTLAST") {
        long name[2] = {0, 0};
        if (Entlast(name)) {
            out.kind = LispValue::Kind::EName;
            out.ename[0] = name[0];
            out.ename[1] = name[1];
        } else {
            out = Nil();
        }
        return true;
    }
    if (fn == "ACAD_COLORDLG") {
        if (args.empty() || args[0].kind != LispValue::Kind::Int)
            return BadArgs(error, args.empty() ? "nil" : args[0].Print().c_str());
        // Colour indexes run from 0 to 256, where 0 is ByBlock and 256 is ByLayer.
        if (args[0].i < 0 || args[0].i > 256)
            return BadArgs(error, args[0].Print().c_str());
        // Leaving out the second argument allows the two special colours; only an explicit nil
        // turns them off.
        bool allowMeta = args.size() < 2 || !args[1].IsNil();
        int chosen = ColorDialog(static_cast<int>(args[0].i), allowMeta);
        out = chosen < 0 || chosen > 256 ? Nil() : Int(chosen);
        return true;
    }
    if (fn == "GETVAR") {
        if (args.size() != 1 || args[0].kind != LispValue::Kind::Str)
            return BadArgs(error, "getvar");
        return FromVar(args[0].s, out);
    }
    if (fn == "SETVAR") {
        if (args.size() != 2 || args[0].kind != LispValue::Kind::Str)
            return BadArgs(error, "setvar");
        // The chain belongs to this function and is released before rc is examined, so both
        // outcomes free it.
        resbuf* rb = LispToResbuf(args[1]);
        int rc = rb ? ads_setvar(args[0].s.c_str(), rb) : RTERROR;
        ads_relrb(rb);
        if (rc != RTNORM) {
            error = "; error: host rejected function";
            return false;
        }
        out = args[1];
        return true;
    }
    if (fn == "STRCAT") {
        std::string s;
        for (auto& a : args) {
            if (a.kind != LispValue::Kind::Str)
                return BadArgs(error, a.Print().c_str());
            s += a.s;
        }
        out = Str(s);
        return true;
    }
    if (fn == "PRINC") {
        // A string is printed bare, without the quotes and escapes that Print would add.
        if (!args.empty())
            PrintText(args[0].kind == LispValue::Kind::Str ? args[0].s : args[0].Print());
        out = args.empty() ? Nil() : args[0];
        return true;
    }
    // Reached only when no built-in name matched, so a built-in hides a module function of the
    // same name.
    void* app = nullptr;
    HostFunction hf;
    if (FindFunction(fn, app, hf)) {
        int rc = InvokeFunction(app, hf, out);
        if (rc != RSRSLT) {
            error = "; error: function cancelled";
            return false;
        }
        return true;
    }
    error = "; error: no function definition: " + fn;
    return false;
}

} // namespace

std::string LispValue::Print() const {
    char buf[64];
    switch (kind) {
    case Kind::Nil:
        return "nil";
    case Kind::T:
        return "T";
    case Kind::Int:
        return std::to_string(i);
    case Kind::Real: {
        const std::string text = win::FormatGeneral(r, 6);
        // A real without a point or exponent gets ".0", so 3 prints as 3.0 and reads back as a
        // real, not an integer.
        return text.find_first_of(".e") != std::string::npos ? text : text + ".0";
    }
    case Kind::Str: {
        std::string out = "\"";
        for (char c : s) {
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
        return out + "\"";
    }
    case Kind::EName:
        std::snprintf(buf, sizeof buf, "<Entity name: %lx>", ename[0]);
        return buf;
    case Kind::Symbol:
        return s;
    case Kind::List: {
        std::string out = "(";
        for (size_t k = 0; k < list.size(); ++k)
            out += (k ? " " : "") + list[k].Print();
        return out + ")";
    }
    }
    return "nil";
}

// Finds where the first parenthesised expression ends, without parsing it. In "(a (b)) x" the
// depth goes 1, 2, 1, 0 and the result is 7, just past the closing parenthesis. npos means it is
// still open, or that there is no parenthesis at all. A stray ")" ends the scan at once, which
// leaves the error to the reader.
size_t LispExpressionEnd(std::string_view text) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Parentheses inside a string do not count, and an escaped quote does not end the
            // string.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth <= 0) {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

bool LispEval(const std::string& text, LispValue& result, std::string& error) {
    Reader reader{text, 0, {}};
    LispValue form;
    if (!reader.Read(form, 0)) {
        error = reader.error;
        return false;
    }
    reader.SkipSpace();
    // Checked before Eval, so text with something left over has no side effects. Trailing spaces
    // and comments are allowed.
    if (reader.pos != text.size()) {
        error = "; error: extra input after the expression";
        return false;
    }
    return Eval(form, result, error, 0);
}

// value is set in either case; the return value tells an unset symbol from one that has a value.
bool LispGetSymbol(const std::string& name, LispValue& value) {
    auto it = Symbols().find(Upper(name));
    if (it == Symbols().end()) {
        value = Nil();
        return false;
    }
    value = it->second;
    return true;
}

void LispSetSymbol(const std::string& name, const LispValue& value) {
    // Setting nil removes the entry, since a missing symbol already reads as nil.
    if (value.IsNil())
        Symbols().erase(Upper(name));
    else
        Symbols()[Upper(name)] = value;
}

void LispResetSymbols() {
    Symbols().clear();
}

// Builds a new chain that the caller must release with ads_relrb. A symbol is sent as a string, so
// it comes back as one.
resbuf* LispToResbuf(const LispValue& v) {
    resbuf* rb = nullptr;
    switch (v.kind) {
    case LispValue::Kind::Nil:
        return ads_newrb(RTNIL);
    case LispValue::Kind::T:
        return ads_newrb(RTT);
    case LispValue::Kind::Int:
        // RTSHORT holds 16 bits: 32767 still fits, while 40000 goes out as RTLONG.
        if (v.i >= -32768 && v.i <= 32767) {
            rb = ads_newrb(RTSHORT);
            rb->resval.rint = static_cast<short>(v.i);
        } else {
            rb = ads_newrb(RTLONG);
            rb->resval.rlong = v.i;
        }
        return rb;
    case LispValue::Kind::Real:
        rb = ads_newrb(RTREAL);
        rb->resval.rreal = v.r;
        return rb;
    case LispValue::Kind::Str:
    case LispValue::Kind::Symbol:
        rb = ads_newrb(RTSTR);
        rb->resval.rstring = newString(v.s.c_str());
        return rb;
    case LispValue::Kind::EName:
        rb = ads_newrb(RTENAME);
        rb->resval.rlname[0] = v.ename[0];
        rb->resval.rlname[1] = v.ename[1];
        return rb;
    case LispValue::Kind::List: {
        resbuf* head = ads_newrb(RTLB);
        resbuf* tail = head;
        for (const auto& e : v.list) {
            // A nested list adds several nodes, so tail walks to the real end each time. (1 (2 3))
            // becomes RTLB, 1, RTLB, 2, 3, RTLE, RTLE.
            tail->rbnext = LispToResbuf(e);
            while (tail->rbnext)
                tail = tail->rbnext;
        }
        tail->rbnext = ads_newrb(RTLE);
        return head;
    }
    }
    return ads_newrb(RTNIL);
}

// Converts one value and moves rb just past it, so calling it repeatedly walks a chain. The chain
// itself is neither changed nor freed. On false, rb may have stopped anywhere inside the value.
bool LispFromResbuf(const resbuf*& rb, LispValue& v) {
    if (!rb)
        return false;
    switch (rb->restype) {
    case RTNIL:
    case RTNONE:
    case RTVOID:
        v = Nil();
        break;
    case RTT:
        v = T();
        break;
    case RTSHORT:
        v = Int(rb->resval.rint);
        break;
    case RTLONG:
        v = Int(rb->resval.rlong);
        break;
    case RTREAL:
    case RTANG:
        v = Real(rb->resval.rreal);
        break;
    case RTSTR:
        v = Str(rb->resval.rstring ? rb->resval.rstring : "");
        break;
    case RTENAME:
        v.kind = LispValue::Kind::EName;
        v.ename[0] = rb->resval.rlname[0];
        v.ename[1] = rb->resval.rlname[1];
        break;
    case RTPOINT:
    case RT3DPOINT:
        // LISP has no point type: a point becomes a list of two or three reals.
        v.kind = LispValue::Kind::List;
        v.list = {Real(rb->resval.rpoint[0]), Real(rb->resval.rpoint[1])};
        if (rb->restype == RT3DPOINT)
            v.list.push_back(Real(rb->resval.rpoint[2]));
        break;
    case RTLB: {
        LispValue list;
        list.kind = LispValue::Kind::List;
        rb = rb->rbnext;
        int guard = 0;
        while (rb && rb->restype != RTLE) {
            LispValue e;
            // The counter bounds one list level, so a chain linked back on itself cannot keep the
            // loop running forever.
            if (++guard > 100000 || !LispFromResbuf(rb, e))
                return false;
            list.list.push_back(std::move(e));
        }
        // The chain ended without the RTLE that closes the list.
        if (!rb)
            return false;
        v = list.list.empty() ? Nil() : list;
        break;
    }
    default:
        return false;
    }
    // After a list rb stands on its RTLE, so this one step serves simple values and lists alike.
    rb = rb->rbnext;
    return true;
}

} // namespace cad

extern "C" {

// The first node names the function and the rest, up to RTNONE or the end, are its arguments.
// *result is cleared first, so it is null after any failure; on success the caller owns the chain.
int ads_invoke(const resbuf* args, resbuf** result) {
    if (result)
        *result = nullptr;
    if (!args || args->restype != RTSTR || !args->resval.rstring)
        return RTERROR;
    cad::LispValue form;
    form.kind = cad::LispValue::Kind::List;
    cad::LispValue head;
    head.kind = cad::LispValue::Kind::Symbol;
    head.s = cad::Upper(args->resval.rstring);
    form.list.push_back(head);
    const resbuf* rb = args->rbnext;
    while (rb && rb->restype != RTNONE) {
        cad::LispValue v;
        if (!cad::LispFromResbuf(rb, v))
            return RTERROR;
        // values are passed as data, not evaluated again
        if (v.kind == cad::LispValue::Kind::List) {
            // Eval would take a bare list for a function call, so (1 2) is passed as (QUOTE (1
            // 2)). Numbers, strings and entity names evaluate to themselves and need no wrapping.
            cad::LispValue q;
            q.kind = cad::LispValue::Kind::Symbol;
            q.s = "QUOTE";
            cad::LispValue quoted;
            quoted.kind = cad::LispValue::Kind::List;
            quoted.list = {q, v};
            v = quoted;
        }
        form.list.push_back(std::move(v));
    }
    cad::LispValue value;
    std::string error;
    if (!cad::Eval(form, value, error, 0)) {
        // The caller gets only RTERROR, so the reason is printed here.
        cad::PrintText(error + "\n");
        return RTERROR;
    }
    if (result)
        *result = cad::LispToResbuf(value);
    return RTNORM;
}

int ads_getsym(const char* sname, resbuf** value) {
    if (!sname || !value)
        return RTERROR;
    cad::LispValue v;
    // An unset symbol is not an error: the caller gets an RTNIL node and RTNORM, and has that node
    // to release.
    cad::LispGetSymbol(sname, v);
    *value = cad::LispToResbuf(v);
    return RTNORM;
}

} // extern "C"
