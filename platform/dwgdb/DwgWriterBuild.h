#pragma once
// Making drawings in memory to be written: layers, linetypes, blocks and entities added to a
// database with the open/close discipline done here. Used by the sample library tool and
// by tests that write what they made.
#include <memory>
#include <string>
#include <vector>

#include "platform/cad/dbents.h"
#include "platform/cad/dbmain.h"
#include "platform/cad/dbsymtb.h"

namespace dwg {

class DrawingBuilder {
public:
    DrawingBuilder(); // a new default drawing
    explicit DrawingBuilder(AcDbDatabase& db);
    AcDbDatabase& Database() { return *m_db; }
    std::unique_ptr<AcDbDatabase> Release() { return std::move(m_owned); }

    // Records; an existing name gives the existing record.
    AcDbObjectId Layer(const std::string& name, int color = 7, const std::string& linetype = "",
                       bool off = false, bool frozen = false, bool locked = false);
    AcDbObjectId Linetype(const std::string& name, const std::string& description,
                          const std::vector<double>& dashes);
    AcDbObjectId TextStyle(const std::string& name, const std::string& font, double widthFactor);
    // A block definition; entities go into it while it is the target.
    AcDbObjectId Block(const std::string& name, const AcGePoint3d& origin = {},
                       bool anonymous = false);
    // Where new entities go: model space (null) or a block.
    void Target(AcDbObjectId block) { m_target = block; }

    // Current properties for the next entities.
    void SetLayer(const std::string& name) { m_layer = Layer(name); }
    void SetColor(int color) { m_color = color; }
    void SetLinetype(const std::string& name) { m_linetype = name; }

    // Entities; each returns the new id (null when it could not be added).
    AcDbObjectId Add(AcDbEntity* ent);
    AcDbObjectId Line(double x0, double y0, double x1, double y1);
    AcDbObjectId Circle(double cx, double cy, double r);
    AcDbObjectId Arc(double cx, double cy, double r, double startDeg, double endDeg);
    AcDbObjectId Ellipse(double cx, double cy, double majorX, double majorY, double ratio,
                         double startParam = 0, double endParam = 6.283185307179586);
    // Lightweight polyline; bulges per vertex (missing ones are 0).
    AcDbObjectId Polyline(const std::vector<AcGePoint2d>& pts, bool closed,
                          const std::vector<double>& bulges = {}, double width = 0);
    AcDbObjectId Polyline2d(const std::vector<AcGePoint3d>& pts, bool closed,
                            const std::vector<double>& bulges = {});
    AcDbObjectId Solid(const AcGePoint2d& a, const AcGePoint2d& b, const AcGePoint2d& c,
                       const AcGePoint2d& d);
    AcDbObjectId Point(double x, double y);
    AcDbObjectId Text(double x, double y, double height, const std::string& text,
                      double rotationDeg = 0, int hAlign = 0);
    AcDbObjectId MText(double x, double y, double height, double width, const std::string& text);
    AcDbObjectId Insert(const std::string& block, double x, double y, double scale = 1,
                        double rotationDeg = 0);
    AcDbObjectId AttributeDefinition(double x, double y, double height, const std::string& tag,
                                     const std::string& prompt, const std::string& value);
    // A horizontal or vertical linear dimension with its anonymous block of lines, arrows
    // and the measured text.
    AcDbObjectId LinearDimension(double x0, double y0, double x1, double y1, double offset,
                                 double textHeight);

private:
    void Init();
    AcDbObjectId TargetBlock() const;

    std::unique_ptr<AcDbDatabase> m_owned;
    AcDbDatabase* m_db = nullptr;
    AcDbObjectId m_target;
    AcDbObjectId m_layer;
    int m_color = 256;
    std::string m_linetype;
    int m_dimCount = 0;
};

} // namespace dwg
