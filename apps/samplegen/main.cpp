// samplegen: makes a library of drawing files from a readable description.
//   samplegen LIBRARY.txt OUTDIR
// The description is line based ('#' starts a comment, strings in double quotes):
//   linetype NAME "description" DASH...      every drawing gets it
//   layer NAME COLOR [LINETYPE]              every drawing gets it
//   part NAME ["description"]                starts a drawing NAME.dwg (description in its
//                                            preview section), ended by "end"
// Inside a part:
//   layer NAME | color N | linetype NAME     properties of what follows
//   base X Y                                 the insertion base point
//   line X0 Y0 X1 Y1 | circle X Y R | arc X Y R A0 A1 | ellipse X Y MX MY RATIO
//   pline open|closed X,Y[,BULGE]...         | solid X,Y X,Y X,Y X,Y | point X Y
//   text X Y H "TEXT" [ROTATION] | mtext X Y H WIDTH "TEXT" | dim X0 Y0 X1 Y1 OFFSET H
//   block NAME X Y ... endblock | insert NAME X Y [SCALE [ROTATION]]
//   attdef X Y H TAG "prompt" "value"
//   locked                                   a lock file beside the drawing
//   oldformat                                an older release: no preview section, a bitmap file
//   zellib "description"                     the description in a ZELLIB side file instead
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cad/dbsymtb.h"
#include "platform/dwgdb/DwgWriter.h"
#include "platform/dwgdb/DwgWriterBuild.h"
#include "platform/dwgdb/Render.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Tokens(const std::string& line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        if (line[i] == '#')
            break;
        if (line[i] == '"') {
            const size_t end = line.find('"', i + 1);
            out.push_back(line.substr(i + 1, end == std::string::npos ? end : end - i - 1));
            i = end == std::string::npos ? line.size() : end + 1;
            continue;
        }
        size_t end = line.find_first_of(" \t", i);
        if (end == std::string::npos)
            end = line.size();
        out.push_back(line.substr(i, end - i));
        i = end;
    }
    return out;
}

struct Error {
    std::string text;
};

double Num(const std::vector<std::string>& t, size_t i) {
    if (i >= t.size())
        throw Error{"missing number"};
    char* end = nullptr;
    const double v = std::strtod(t[i].c_str(), &end);
    if (!end || *end || !std::isfinite(v))
        throw Error{"not a number: " + t[i]};
    return v;
}

// "X,Y[,BULGE]"
void Vertex(const std::string& s, AcGePoint2d& p, double& bulge) {
    double v[3] = {0, 0, 0};
    int n = 0;
    std::stringstream in(s);
    std::string part;
    while (std::getline(in, part, ',') && n < 3) {
        char* end = nullptr;
        v[n++] = std::strtod(part.c_str(), &end);
        if (!end || *end)
            throw Error{"bad vertex: " + s};
    }
    if (n < 2)
        throw Error{"bad vertex: " + s};
    p = {v[0], v[1]};
    bulge = v[2];
}

struct Global {
    std::vector<std::vector<std::string>> definitions; // linetype and layer lines
};

class Part {
public:
    Part(std::string name, std::string description, const Global& g)
        : m_name(std::move(name)), m_description(std::move(description)) {
        for (const auto& t : g.definitions)
            Define(t);
    }
    void Command(const std::vector<std::string>& t);
    void Write(const fs::path& dir);

private:
    void Define(const std::vector<std::string>& t) {
        if (t[0] == "linetype") {
            std::vector<double> dashes;
            for (size_t i = 3; i < t.size(); ++i)
                dashes.push_back(Num(t, i));
            m_b.Linetype(t.at(1), t.size() > 2 ? t[2] : "", dashes);
        } else {
            m_b.Layer(t.at(1), t.size() > 2 ? static_cast<int>(Num(t, 2)) : 7,
                      t.size() > 3 ? t[3] : "");
        }
    }

    std::string m_name, m_description, m_zellib;
    dwg::DrawingBuilder m_b;
    bool m_locked = false, m_old = false;
};

void Part::Command(const std::vector<std::string>& t) {
    const std::string& c = t[0];
    if (c == "layer") {
        m_b.Layer(t.at(1), t.size() > 2 ? static_cast<int>(Num(t, 2)) : 7,
                  t.size() > 3 ? t[3] : "");
        m_b.SetLayer(t[1]);
    } else if (c == "color") {
        m_b.SetColor(static_cast<int>(Num(t, 1)));
    } else if (c == "linetype") {
        m_b.SetLinetype(t.at(1) == "BYLAYER" ? "" : t[1]);
    } else if (c == "base") {
        m_b.Database().setInsbase(AcGePoint3d(Num(t, 1), Num(t, 2), 0));
    } else if (c == "line") {
        m_b.Line(Num(t, 1), Num(t, 2), Num(t, 3), Num(t, 4));
    } else if (c == "circle") {
        m_b.Circle(Num(t, 1), Num(t, 2), Num(t, 3));
    } else if (c == "arc") {
        m_b.Arc(Num(t, 1), Num(t, 2), Num(t, 3), Num(t, 4), Num(t, 5));
    } else if (c == "ellipse") {
        m_b.Ellipse(Num(t, 1), Num(t, 2), Num(t, 3), Num(t, 4), Num(t, 5));
    } else if (c == "pline") {
        std::vector<AcGePoint2d> pts;
        std::vector<double> bulges;
        for (size_t i = 2; i < t.size(); ++i) {
            AcGePoint2d p;
            double b;
            Vertex(t[i], p, b);
            pts.push_back(p);
            bulges.push_back(b);
        }
        m_b.Polyline(pts, t.at(1) == "closed", bulges);
    } else if (c == "solid") {
        AcGePoint2d p[4];
        double b;
        for (int i = 0; i < 4; ++i)
            Vertex(t.at(1 + i), p[i], b);
        m_b.Solid(p[0], p[1], p[2], p[3]);
    } else if (c == "point") {
        m_b.Point(Num(t, 1), Num(t, 2));
    } else if (c == "text") {
        m_b.Text(Num(t, 1), Num(t, 2), Num(t, 3), t.at(4), t.size() > 5 ? Num(t, 5) : 0.0);
    } else if (c == "mtext") {
        m_b.MText(Num(t, 1), Num(t, 2), Num(t, 3), Num(t, 4), t.at(5));
    } else if (c == "dim") {
        m_b.LinearDimension(Num(t, 1), Num(t, 2), Num(t, 3), Num(t, 4), Num(t, 5), Num(t, 6));
    } else if (c == "block") {
        m_b.Target(m_b.Block(t.at(1), AcGePoint3d(Num(t, 2), Num(t, 3), 0)));
    } else if (c == "endblock") {
        m_b.Target({});
    } else if (c == "insert") {
        if (m_b.Insert(t.at(1), Num(t, 2), Num(t, 3), t.size() > 4 ? Num(t, 4) : 1.0,
                       t.size() > 5 ? Num(t, 5) : 0.0)
                .isNull())
            throw Error{"no block " + t[1]};
    } else if (c == "attdef") {
        m_b.AttributeDefinition(Num(t, 1), Num(t, 2), Num(t, 3), t.at(4), t.at(5), t.at(6));
    } else if (c == "locked") {
        m_locked = true;
    } else if (c == "oldformat") {
        m_old = true;
    } else if (c == "zellib") {
        m_zellib = t.at(1);
    } else {
        throw Error{"unknown command " + c};
    }
}

void PutLE32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Part::Write(const fs::path& dir) {
    AcDbDatabase& db = m_b.Database();
    // The current view shows the whole part with the preview's proportions, as a draftsman
    // leaves a library drawing before saving it.
    constexpr int kW = 180, kH = 120;
    const dwg::RenderView v =
        dwg::FitAspect(dwg::ExtentsView(db, db.modelSpaceId(), kW, kH), kW, kH);
    if (auto* table = dynamic_cast<AcDbSymbolTable*>(db.objectOf(db.viewportTableId())))
        for (AcDbObjectId id : table->recordIds())
            if (auto* vp = dynamic_cast<AcDbViewportTableRecord*>(db.objectOf(id))) {
                vp->setCenterPoint(AcGePoint2d(v.centerX, v.centerY));
                vp->setHeight(v.height);
                vp->setWidth(v.width);
            }
    dwg::DwgWriteOptions opts;
    opts.description = m_zellib.empty() ? m_description : std::string();
    std::vector<uint8_t> bytes = dwg::WriteDwgData(db, opts);
    const fs::path dwgPath = dir / (m_name + ".dwg");
    if (m_old) {
        // An older release keeps no preview section: its picture is a bitmap file beside it.
        // The file holds only its version string and the start of a header of that release.
        std::vector<uint8_t> old = {'A', 'C', '1', '0', '0', '9'};
        old.resize(0x100, 0);
        bytes = old;
        const std::vector<uint8_t> dib = dwg::RenderPreviewDib(db, kW, kH);
        std::vector<uint8_t> bmp = {'B', 'M'};
        PutLE32(bmp, static_cast<uint32_t>(14 + dib.size()));
        PutLE32(bmp, 0);
        PutLE32(bmp, 14 + 40 + 1024);
        bmp.insert(bmp.end(), dib.begin(), dib.end());
        std::string error;
        if (!dwg::WriteFileAtomically((dir / (m_name + ".bmp")).string(), bmp, &error))
            throw Error{error};
    }
    std::string error;
    if (!dwg::WriteFileAtomically(dwgPath.string(), bytes, &error))
        throw Error{error};
    if (m_locked)
        std::ofstream(dir / (m_name + ".dwk")) << "locked by a draftsman\n";
    if (!m_zellib.empty()) {
        fs::create_directories(dir / "ZELLIB");
        std::ofstream(dir / "ZELLIB" / (m_name + ".lsa")) << m_zellib << "\r\n";
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: samplegen LIBRARY.txt OUTDIR\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "samplegen: cannot read %s\n", argv[1]);
        return 1;
    }
    const fs::path out(argv[2]);
    std::error_code ec;
    fs::create_directories(out, ec);
    Global global;
    std::unique_ptr<Part> part;
    std::string line;
    int lineNo = 0, parts = 0;
    try {
        while (std::getline(in, line)) {
            ++lineNo;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const std::vector<std::string> t = Tokens(line);
            if (t.empty())
                continue;
            if (!part) {
                if (t[0] == "part") {
                    part = std::make_unique<Part>(t.at(1), t.size() > 2 ? t[2] : "", global);
                } else if (t[0] == "linetype" || t[0] == "layer") {
                    t.at(1);
                    global.definitions.push_back(t);
                } else {
                    throw Error{"outside a part: " + t[0]};
                }
                continue;
            }
            if (t[0] == "end") {
                part->Write(out);
                part.reset();
                ++parts;
                continue;
            }
            part->Command(t);
        }
        if (part)
            throw Error{"the last part has no end"};
    } catch (const Error& e) {
        std::fprintf(stderr, "samplegen: %s:%d: %s\n", argv[1], lineNo, e.text.c_str());
        return 1;
    } catch (const std::out_of_range&) {
        std::fprintf(stderr, "samplegen: %s:%d: missing value\n", argv[1], lineNo);
        return 1;
    }
    std::printf("samplegen: %d drawings in %s\n", parts, out.string().c_str());
    return 0;
}
