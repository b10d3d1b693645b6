// INSERT, XREF (attach) and EXPLODE: blocks defined from drawing files, their references in
// model space, and references taken apart again.
#include "platform/cad/CommandProcessor.h"
#include "platform/cad/Host.h"
#include "platform/cad/HostState.h"
#include "platform/cad/SysVars.h"
#include "platform/cad/ads.h"
#include "platform/cad/dbents.h"
#include "platform/cad/dbsymtb.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace cad {
namespace {

// Runs the commands that create block references and take them apart. Each command object is a
// small state machine: Start asks the first question, and each Feed call handles one input and
// returns a Step telling whether to go on, refuse or end. INSERT and XREF first turn the typed
// text into a block id, reading a drawing file through DefineFromFile when needed, and then pass
// later inputs to a CPlacement, which collects point, scales and rotation. Place may run only
// after the CPlacement has returned End. EXPLODE gathers object ids and changes the drawing only
// when the selection is finished.
constexpr double kPi = 3.14159265358979323846;

// "plans/door.dwg" gives "door": the folder goes first, then the four characters of the extension.
// A path ending in "/" leaves an empty name, which ValidBlockName refuses later.
std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (EndsWithDwg(name))
        name.resize(name.size() - 4);
    return name;
}

// Characters no block name of the host may hold.
bool ValidBlockName(const std::string& name) {
    // The loop below would let an empty name pass, so it is refused here. A leading "*" belongs to
    // the host's own blocks, such as *Model_Space.
    if (name.empty() || name[0] == '*')
        return false;
    // Taken as unsigned so that bytes from 0x80 up, as in accented letters, do not turn negative
    // and fall under the 0x20 test.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F ||
            std::string("<>/\\\":;?*|,=`").find(char(c)) != std::string::npos)
            return false;
    return true;
}

// A drawing file for a block: a name with a folder is taken as it is, a plain name is looked
// for on the search path; ".dwg" is added when missing.
bool FindDrawing(std::string file, std::string& found) {
    if (!EndsWithDwg(file))
        file += ".dwg";
    char result[512] = {};
    // found is written only on success, so a caller's string keeps its value when the search
    // fails.
    if (ads_findfile(file.c_str(), result) != RTNORM)
        return false;
    found = result;
    return true;
}

// Gives a null id both for an unknown name and for a missing database, so callers have just isNull
// to test. The table is closed before returning, because an object left open for reading blocks a
// later open for writing.
AcDbObjectId FindBlock(AcDbDatabase* db, const std::string& name) {
    AcDbObjectId id;
    AcDbBlockTable* table = nullptr;
    if (!db || db->getBlockTable(table, AcDb::kForRead) != Acad::eOk)
        return id;
    if (table->getAt(name, id) != Acad::eOk)
        id = AcDbObjectId::kNull;
    table->close();
    return id;
}

// False also stands for a block that cannot be opened, and path is then left alone. Once the block
// is open, path is filled whether or not it is an external reference.
bool IsXrefBlock(AcDbObjectId id, std::string* path = nullptr) {
    AcDbBlockTableRecord* block = nullptr;
    if (acdbOpenObject(block, id, AcDb::kForRead) != Acad::eOk)
        return false;
    const bool xref = block->isFromExternalReference();
    if (path)
        *path = block->pathName();
    block->close();
    return xref;
}

// Reads the file and makes its model space the definition of name (replacing an existing
// definition's contents), with the file's INSBASE as base point. Prints why it could not.
bool DefineFromFile(CommandContext& ctx, const std::string& name, const std::string& file,
                    AcDbObjectId& blockId) {
    AcDbDatabase* db = acdbCurDwg();
    if (!db)
        return false;
    // Created without the default drawing contents, as readDwgFile expects of the database it
    // fills. It lives only until this function returns, so nothing may keep a pointer into it.
    AcDbDatabase source(false);
    if (const Acad::ErrorStatus es = source.readDwgFile(file.c_str()); es != Acad::eOk) {
        ctx.Print("Invalid drawing file \"" + file + "\": " + WhyNotRead(es) + ".\n*Invalid*\n");
        return false;
    }
    // blockId receives the definition's id and is what Place later refers to. The final true asks
    // insert to preserve the source database.
    if (db->insert(blockId, name.c_str(), &source, true) != Acad::eOk) {
        ctx.Print("Cannot define block " + name + " from \"" + file + "\".\n*Invalid*\n");
        return false;
    }
    return true;
}

// The prompts after the block is known, shared by INSERT and XREF attach: insertion point
// (with the Scale and Rotate presets before it), then the scales and the rotation not preset.
class CPlacement {
public:
    // Point is the hub: both preset states return to it, and only a real point leads on. Without
    // presets the order is Point, XScale, YScale, Rotation, Done; whatever a preset has settled is
    // skipped by Next.
    enum class State { Point, PresetScale, PresetRotation, XScale, YScale, Rotation, Done };

    // Only the state is set here; the flags and values rely on their initialisers. That suffices
    // because a command object begins its placement once.
    void Begin(CommandContext& ctx) {
        m_state = State::Point;
        ctx.Ask("Insertion point: ");
    }

    // Continue while prompting, End once placed, Refuse for an input that does not fit.
    Step Feed(CommandContext& ctx, const Input& in) {
        // A Refuse leaves m_state as it was, so the next input is taken as another answer to the
        // same question.
        double value = 0;
        double p[3] = {0, 0, 0};
        const std::string text = in.ToText();
        switch (m_state) {
        case State::Point:
            if (in.IsEmpty()) {
                // a stray Space (typed text that separates its options by spaces) asks again
                ctx.Ask("Insertion point: ");
                return Step::Continue;
            }
            // Keywords are tried before the text is read as a point. One letter is enough, so "S"
            // starts the scale preset and "R" the rotation preset.
            if (in.kind == Input::Kind::Text && IsKeyword(text, "Scale")) {
                m_state = State::PresetScale;
                ctx.Ask("Scale factor: ");
                return Step::Continue;
            }
            if (in.kind == Input::Kind::Text && IsKeyword(text, "Rotate")) {
                m_state = State::PresetRotation;
                ctx.Ask("Rotation angle: ");
                return Step::Continue;
            }
            if (!in.ToPoint(p)) {
                ctx.Print("Invalid point.\n");
                return Step::Refuse;
            }
            m_point = AcGePoint3d(p[0], p[1], p[2]);
            return Next(ctx);
        case State::PresetScale:
            if (!in.ToReal(value) || value == 0) {
                ctx.Print("Requires a nonzero number.\n");
                return Step::Refuse;
            }
            // One preset number serves both axes, and the flag makes Next skip both scale
            // questions. For example S, 2 and then a point leads straight to the rotation prompt
            // with X and Y at 2.
            m_bScale = true;
            m_xs = m_ys = value;
            m_state = State::Point;
            ctx.Ask("Insertion point: ");
            return Step::Continue;
        case State::PresetRotation:
            if (!in.ToReal(value)) {
                ctx.Print("Requires a number.\n");
                return Step::Refuse;
            }
            m_bRotation = true;
            m_rotation = value;
            m_state = State::Point;
            ctx.Ask("Insertion point: ");
            return Step::Continue;
        case State::XScale:
            if (in.IsEmpty()) {
                m_xs = 1;
            } else if (in.kind == Input::Kind::Point) {
                // a corner: the box from the insertion point gives both scales
                m_xs = in.point[0] - m_point.x;
                // With the insertion point at (10,10), a corner at (14,12) gives X 4 and Y 2, and
                // one at (8,12) gives X -2, a mirrored block. A corner level with the point or
                // straight above it makes one scale zero and is refused.
                m_ys = in.point[1] - m_point.y;
                if (m_xs == 0 || m_ys == 0) {
                    ctx.Print("Requires a nonzero number.\n");
                    return Step::Refuse;
                }
                m_bScale = true;
                return Next(ctx);
            } else if (!in.ToReal(value) || value == 0) {
                ctx.Print("Requires a nonzero number.\n");
                return Step::Refuse;
            } else {
                m_xs = value;
            }
            // m_bScale stays false until Y is answered too, since the flag covers the pair.
            m_state = State::YScale;
            ctx.Ask("Y scale factor (default=X): ");
            return Step::Continue;
        case State::YScale:
            if (in.IsEmpty()) {
                // Enter repeats the X just given, so X 3 and Enter make a uniform scale of 3.
                m_ys = m_xs;
            } else if (!in.ToReal(value) || value == 0) {
                ctx.Print("Requires a nonzero number.\n");
                return Step::Refuse;
            } else {
                m_ys = value;
            }
            m_bScale = true;
            return Next(ctx);
        case State::Rotation:
            if (in.IsEmpty()) {
                m_rotation = 0;
            } else if (in.kind == Input::Kind::Point) {
                // The angle runs from the insertion point to the picked one, in degrees like a
                // typed number. atan2 takes care of all quadrants and of a vertical direction:
                // from (0,0) to (0,5) is 90.
                m_rotation =
                    std::atan2(in.point[1] - m_point.y, in.point[0] - m_point.x) * 180.0 / kPi;
            } else if (!in.ToReal(value)) {
                ctx.Print("Requires a number.\n");
                return Step::Refuse;
            } else {
                m_rotation = value;
            }
            m_bRotation = true;
            return Next(ctx);
        case State::Done:
            break;
        }
        return Step::Fail;
    }

    // The reference in model space on the current layer; false when the drawing refused it.
    bool Place(AcDbObjectId blockId) const {
        // Call this only after Feed has returned End; before that the members may still hold
        // defaults. It is const and resets nothing.
        AcDbDatabase* db = acdbCurDwg();
        if (!db)
            return false;
        AcDbBlockTableRecord* space = nullptr;
        if (acdbOpenObject(space, db->modelSpaceId(), AcDb::kForWrite) != Acad::eOk)
            return false;
        // The unique_ptr owns the reference until the drawing accepts it, so a refused append
        // frees it on return.
        auto ref = std::make_unique<AcDbBlockReference>(m_point, blockId);
        // Z takes the size of X without its sign: X -2 and Y 3 give Z 2, so mirroring in the plane
        // does not turn the block upside down.
        ref->setScaleFactors(AcGeScale3d(m_xs, m_ys, std::fabs(m_xs)));
        // m_rotation is kept in degrees and the entity wants radians: 90 becomes about 1.5708.
        ref->setRotation(m_rotation * kPi / 180.0);
        ref->setDatabaseDefaults(db);
        AcDbObjectId id;
        const bool ok = space->appendAcDbEntity(id, ref.get()) == Acad::eOk;
        // After a successful append the database owns the entity, so it is released from the
        // unique_ptr and closed, not deleted.
        if (ok)
            ref.release()->close();
        space->close();
        return ok;
    }

private:
    // Chooses the next open question, scales before rotation, from the two flags alone. It is
    // called after the point and after each completed answer, so presets and typed answers follow
    // the same path.
    Step Next(CommandContext& ctx) {
        if (!m_bScale) {
            m_state = State::XScale;
            ctx.Ask("X scale factor <1> / Corner / XYZ: ");
            return Step::Continue;
        }
        if (!m_bRotation) {
            m_state = State::Rotation;
            ctx.Ask("Rotation angle <0>: ");
            return Step::Continue;
        }
        m_state = State::Done;
        return Step::End;
    }

    State m_state = State::Point;
    AcGePoint3d m_point;
    // True once the value is settled, by a preset or by an answer; a preset given again simply
    // overwrites the earlier one.
    bool m_bScale = false, m_bRotation = false;
    double m_xs = 1, m_ys = 1, m_rotation = 0;
};

// INSERT in two phases, divided by m_bNamed: until a block is known each input goes to FeedName,
// afterwards to m_placement. INSNAME is updated only after the reference is in the drawing, so an
// INSERT broken off at a prompt leaves the default name unchanged.
class CInsertCommand : public Command {
public:
    Step Start(CommandContext& ctx) override {
        const std::string last = GetSysVarString("INSNAME");
        ctx.Ask("Block name (or ?) <" + last + ">: ");
        return Step::Continue;
    }

    Step Feed(CommandContext& ctx, const Input& in) override {
        if (m_bNamed) {
            Step s = m_placement.Feed(ctx, in);
            // End from the placement means only that its questions are answered. The reference
            // still has to be added, and that can fail.
            if (s != Step::End)
                return s;
            if (!m_placement.Place(m_blockId)) {
                ctx.Print("The block reference could not be added to the drawing.\n");
                return Step::Fail;
            }
            SetSysVarString("INSNAME", m_name);
            return Step::End;
        }
        return FeedName(ctx, in);
    }

private:
    Step FeedName(CommandContext& ctx, const Input& in) {
        std::string text = Unquote(in.ToText());
        // Enter accepts the default shown by Start. In a fresh drawing that may be empty as well,
        // hence the second test.
        if (text.empty())
            text = GetSysVarString("INSNAME");
        if (text.empty()) {
            ctx.Print("No block name given.\n");
            return Step::Refuse;
        }
        // The special inputs are handled before the name check: ValidBlockName would refuse "?"
        // and "*", but would accept "~" as a block name.
        if (text == "?") {
            ListBlocks(ctx);
            return Step::End;
        }
        if (text == "~") {
            ctx.Print("This host has no file dialog; give the block name or the file.\n");
            return Step::Refuse;
        }
        if (text[0] == '*') {
            ctx.Print("This host does not insert blocks exploded; insert and EXPLODE.\n");
            return Step::Refuse;
        }
        std::string name, file;
        // True when the input names a file explicitly. The file is then read even if the block
        // exists, which is how a definition gets replaced.
        bool bFile = false;
        // "door=plans/d1" defines door from plans/d1.dwg. "door=" uses the name as the file too,
        // and so reloads door from door.dwg. "=d1" leaves an empty name, which is refused below.
        if (const size_t eq = text.find('='); eq != std::string::npos) {
            name = text.substr(0, eq);
            file = text.substr(eq + 1);
            if (file.empty())
                file = name;
            bFile = true;
        } else if (text.find('/') != std::string::npos || EndsWithDwg(text)) {
            name = BaseName(text);
            file = text;
            bFile = true;
        } else {
            name = text;
            file = text;
        }
        if (!ValidBlockName(name)) {
            ctx.Print("Invalid block name \"" + name + "\".\n*Invalid*\n");
            return Step::Refuse;
        }
        AcDbDatabase* db = acdbCurDwg();
        AcDbObjectId existing = FindBlock(db, name);
        // This applies to plain names and to the file forms alike, so INSERT never replaces the
        // contents of an external reference.
        if (!existing.isNull() && IsXrefBlock(existing)) {
            ctx.Print("Block " + name + " is an external reference and cannot be inserted.\n");
            return Step::Refuse;
        }
        if (!existing.isNull() && !bFile) {
            // a plain name never reloads a file for a block already defined
            m_blockId = existing;
        } else {
            // Reached for an unknown name or an explicit file: "door" with no such block looks for
            // door.dwg on the search path. A refusal here leaves m_bNamed false, and the next
            // input is taken as a name again.
            std::string found;
            if (!FindDrawing(file, found)) {
                ctx.Print("\"" + file + "\": Can't find file in search path.\n*Invalid*\n");
                return Step::Refuse;
            }
            if (!DefineFromFile(ctx, name, found, m_blockId))
                return Step::Refuse;
            // This host's choice where the release is silent: redefine without asking, and
            // say so.
            if (!existing.isNull())
                ctx.Print("Block " + name + " redefined\n");
        }
        // Set only after every refusal above has been passed, because m_bNamed sends all later
        // input to the placement.
        m_name = name;
        m_bNamed = true;
        m_placement.Begin(ctx);
        return Step::Continue;
    }

    static void ListBlocks(CommandContext& ctx) {
        AcDbBlockTable* table = nullptr;
        AcDbDatabase* db = acdbCurDwg();
        if (!db || db->getBlockTable(table, AcDb::kForRead) != Acad::eOk)
            return;
        AcDbBlockTableIterator* it = nullptr;
        table->newIterator(it);
        int count = 0;
        ctx.Print("Defined blocks.\n");
        for (; !it->done(); it->step()) {
            AcDbBlockTableRecord* rec = nullptr;
            if (it->getRecord(rec, AcDb::kForRead) != Acad::eOk)
                continue;
            // Model space, paper space and anonymous blocks are left out of both list and count.
            // External references are not filtered, so they are counted with the others.
            if (!rec->isLayout() && !rec->isAnonymous()) {
                ctx.Print("  " + rec->name() + "\n");
                ++count;
            }
            rec->close();
        }
        // The iterator from newIterator belongs to the caller, and it is deleted while its table
        // is still open.
        delete it;
        table->close();
        ctx.Print(std::to_string(count) + " user blocks.\n");
    }

    bool m_bNamed = false;
    std::string m_name;
    AcDbObjectId m_blockId;
    CPlacement m_placement;
};

// XREF with its Attach option: the file becomes a block marked with its path, placed with
// the same prompts as INSERT. The other options are named but not offered by this host.
class CXrefCommand : public Command {
    // The steps follow one another in this order with no way back; a refused input keeps the
    // current one.
    enum class State { Option, File, Place } m_state = State::Option;

public:
    Step Start(CommandContext& ctx) override {
        ctx.Ask("?/Bind/Detach/Path/Unload/Reload/Overlay/<Attach>: ");
        return Step::Continue;
    }

    Step Feed(CommandContext& ctx, const Input& in) override {
        const std::string text = in.ToText();
        switch (m_state) {
        case State::Option:
            // Enter means Attach, the option shown in angle brackets.
            if (in.IsEmpty() || IsKeyword(text, "Attach")) {
                m_state = State::File;
                ctx.Ask(Prompt{"Xref to Attach: ", true, false});
                return Step::Continue;
            }
            if (text == "?") {
                ListXrefs(ctx);
                return Step::End;
            }
            // The six options and Attach begin with different letters, so a single letter is never
            // ambiguous here.
            for (const char* k : {"Bind", "Detach", "Path", "Unload", "Reload", "Overlay"})
                if (IsKeyword(text, k)) {
                    ctx.Print(std::string("XREF ") + k + " is not available in this host.\n");
                    return Step::Refuse;
                }
            ctx.Print("Invalid option keyword.\n");
            return Step::Refuse;
        case State::File:
            return FeedFile(ctx, Unquote(text));
        case State::Place: {
            Step s = m_placement.Feed(ctx, in);
            if (s != Step::End)
                return s;
            if (!m_placement.Place(m_blockId)) {
                ctx.Print("The external reference could not be added to the drawing.\n");
                return Step::Fail;
            }
            return Step::End;
        }
        }
        return Step::Fail;
    }

private:
    Step FeedFile(CommandContext& ctx, const std::string& text) {
        // An empty file name cancels the command, where INSERT falls back to its default name.
        if (text.empty())
            return Step::Cancel;
        std::string name, file;
        if (const size_t eq = text.find('='); eq != std::string::npos) {
            name = text.substr(0, eq);
            file = text.substr(eq + 1);
        } else {
            name = BaseName(text);
            file = text;
        }
        // "name=" with nothing after it is refused here, whereas INSERT would use the name as the
        // file.
        if (!ValidBlockName(name) || file.empty()) {
            ctx.Print("Invalid xref name \"" + name + "\".\n*Invalid*\n");
            return Step::Refuse;
        }
        std::string found;
        if (!FindDrawing(file, found)) {
            ctx.Print("\"" + file + "\": Can't find file in search path.\n*Invalid*\n");
            return Step::Refuse;
        }
        // The file is searched for first, so even a name already attached needs a file that can be
        // found.
        AcDbObjectId existing = FindBlock(acdbCurDwg(), name);
        std::string path;
        if (!existing.isNull()) {
            if (!IsXrefBlock(existing, &path)) {
                ctx.Print("Block " + name + " already exists as a block in this drawing.\n");
                return Step::Refuse;
            }
            // attached before: the loaded definition serves the new reference
            ctx.Print("Xref " + name + " has already been loaded.\n");
            m_blockId = existing;
        } else {
            ctx.Print("Attach Xref " + name + ": " + found + "\n");
            if (!DefineFromFile(ctx, name, found, m_blockId))
                return Step::Refuse;
            AcDbBlockTableRecord* block = nullptr;
            // DefineFromFile produces an ordinary definition. The resolved path is stored on it
            // here, and ListXrefs prints that path.
            if (acdbOpenObject(block, m_blockId, AcDb::kForWrite) == Acad::eOk) {
                block->setPathName(found.c_str());
                block->close();
            }
            ctx.Print(name + " loaded.\n");
        }
        m_state = State::Place;
        m_placement.Begin(ctx);
        return Step::Continue;
    }

    static void ListXrefs(CommandContext& ctx) {
        AcDbBlockTable* table = nullptr;
        AcDbDatabase* db = acdbCurDwg();
        if (!db || db->getBlockTable(table, AcDb::kForRead) != Acad::eOk)
            return;
        AcDbBlockTableIterator* it = nullptr;
        table->newIterator(it);
        for (; !it->done(); it->step()) {
            AcDbBlockTableRecord* rec = nullptr;
            if (it->getRecord(rec, AcDb::kForRead) != Acad::eOk)
                continue;
            if (rec->isFromExternalReference())
                ctx.Print(rec->name() + "  " + rec->pathName() + "  Attach\n");
            rec->close();
        }
        delete it;
        table->close();
    }

    AcDbObjectId m_blockId;
    CPlacement m_placement;
};

// EXPLODE: block references replaced by copies of their definition's entities. Typed
// selection goes on until an empty input; given by a program it takes one object and ends,
// so that a closing Enter is harmless either way.
class CExplodeCommand : public Command {
public:
    Step Start(CommandContext& ctx) override {
        ctx.Ask("Select objects: ");
        return Step::Continue;
    }

    Step Feed(CommandContext& ctx, const Input& in) override {
        if (in.IsEmpty())
            return ExplodeAll(ctx);
        AcDbObjectId id;
        if (in.kind == Input::Kind::EName) {
            const long name[2] = {in.ename[0], in.ename[1]};
            // An entity name can still lead to an id after its entity was erased, so the erased
            // state is tested as well.
            if (acdbGetObjectId(id, name) != Acad::eOk || id.isErased()) {
                ctx.Print("*Invalid selection*\n");
                return Step::Refuse;
            }
        } else if (in.kind == Input::Kind::Text && IsKeyword(in.text, "Last")) {
            // With nothing to find, the prompt is repeated and the selection so far is kept.
            long name[2] = {0, 0};
            if (!Entlast(name) || acdbGetObjectId(id, name) != Acad::eOk) {
                ctx.Print("0 found\n");
                ctx.Ask("Select objects: ");
                return Step::Continue;
            }
        } else {
            ctx.Print("*Invalid selection*\nExpects an entity name or Last.\n");
            return Step::Refuse;
        }
        bool duplicate = false;
        // A second entry for the same object would find the reference already erased by the first
        // and be counted as not explodable.
        for (const AcDbObjectId& s : m_selection)
            duplicate = duplicate || s == id;
        if (duplicate) {
            ctx.Print("1 found (1 duplicate)\n");
        } else {
            m_selection.push_back(id);
            ctx.Print("1 found\n");
        }
        if (in.fromProgram)
            return ExplodeAll(ctx);
        ctx.Ask("Select objects: ");
        return Step::Continue;
    }

private:
    // One refusal does not stop the rest; refusals are counted and reported together. An empty
    // selection ends without a message.
    Step ExplodeAll(CommandContext& ctx) {
        int refused = 0;
        for (const AcDbObjectId& id : m_selection)
            if (!ExplodeOne(ctx, id))
                ++refused;
        if (refused > 0)
            ctx.Print(std::to_string(refused) + " was not able to be exploded.\n");
        return Step::End;
    }

    static bool ExplodeOne(CommandContext& ctx, AcDbObjectId id) {
        AcDbBlockReference* ref = nullptr;
        // The open is typed, so it fails for anything but a block reference. A selected line or
        // circle therefore ends up in the refused count.
        if (acdbOpenObject(ref, id, AcDb::kForWrite) != Acad::eOk)
            return false;
        if (IsXrefBlock(ref->blockTableRecord())) {
            ctx.Print("An external reference cannot be exploded.\n");
            ref->close();
            return false;
        }
        std::vector<std::unique_ptr<AcDbEntity>> parts;
        AcDbBlockTableRecord* owner = nullptr;
        // explode only builds entities in memory, and the owner is opened before anything in the
        // drawing changes. If either fails, the reference stays as it was and parts frees the
        // copies.
        if (ref->explode(parts) != Acad::eOk ||
            acdbOpenObject(owner, ref->ownerId(), AcDb::kForWrite) != Acad::eOk) {
            ref->close();
            return false;
        }
        for (auto& part : parts) {
            AcDbObjectId partId;
            // Ownership passes to the drawing one part at a time, as in Place: release and close
            // after a successful append.
            if (owner->appendAcDbEntity(partId, part.get()) == Acad::eOk)
                part.release()->close();
        }
        owner->close();
        // Erased after its parts are in the owner, through the same write access opened at the
        // top.
        ref->erase();
        ref->close();
        return true;
    }

    // Ids and not open pointers, so no object stays open while the user is being prompted.
    std::vector<AcDbObjectId> m_selection;
};

// Nothing calls these objects by name; constructing them at load time registers the commands. Each
// factory call makes a new object, so a run starts with fresh state.
CommandRegistrar s_insert("INSERT", [] { return std::make_unique<CInsertCommand>(); });
CommandRegistrar s_xref("XREF", [] { return std::make_unique<CXrefCommand>(); });
CommandRegistrar s_explode("EXPLODE", [] { return std::make_unique<CExplodeCommand>(); });

} // namespace
} // namespace cad
