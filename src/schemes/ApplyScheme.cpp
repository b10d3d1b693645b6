// Applying a folder's layer mapping scheme when one of its drawings is inserted: the drawing
// is read into a side database, its objects are moved there onto the mapped layers, and that
// database becomes the block definition; or, for block-name schemes, the mapped layer is made
// current while the insert command places the reference.
#include "src/schemes/ApplyScheme.h"

#include <map>
#include <string>
#include <vector>

#include "platform/cad/ads.h"
#include "platform/cad/dbents.h"
#include "platform/cad/dbmain.h"
#include "platform/cad/dbsymtb.h"
#include "platform/win/Path.h"
#include "platform/win/Window.h"
#include "src/schemes/Schemes.h"

namespace {

// Between SetLayerForBlockName and RestoreCurrentLayer: the current layer before it.
AcDbObjectId g_rememberedLayer;
bool g_bLayerRemembered = false;

constexpr int kLayerColor = 7;
constexpr uint16_t kColorByLayer = 256;
constexpr uint16_t kColorByBlock = 0;

void Message(const std::string& text) {
    win::MessageBox(adsw_acadMainWnd(), text.c_str(), "Partorium", win::MB_OK);
}

bool IsZeroOrDefpoints(const std::string& layer) {
    return layer == "0" || layer == "DEFPOINTS";
}

// The host compares symbol names without regard to letter case, so a target is an existing
// layer (and keeps a layer from being erased) whatever its case.
bool Contains(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& n : names)
        if (acdbNamesEqual(n, name))
            return true;
    return false;
}

// The first spelling wins: after "WALLS" a later "Walls" is dropped, so the same layer isn't added
// twice by CreateMissingLayers.
void AddOnce(std::vector<std::string>& names, const std::string& name) {
    if (!Contains(names, name))
        names.push_back(name);
}

// Copies the name before closing the record. An empty result means the record could not be opened;
// ObjectKey takes that as no key.
std::string NameOf(AcDbObjectId id) {
    AcDbSymbolTableRecord* rec = nullptr;
    if (acdbOpenObject(rec, id, AcDb::kForRead) != Acad::eOk)
        return {};
    std::string name = rec->name();
    rec->close();
    return name;
}

// The special key in force for the scheme: the first of the three that it maps.
const char* SpecialKey(const LayerScheme& scheme) {
    // The order decides: when a scheme maps both the text and the dimension key, only the text key
    // is in force and dimensions get their ordinary key.
    for (const char* key : {kKeyTextObjects, kKeyDimensionObjects, kKeyTextAndDimensionObjects})
        if (scheme.m_maps.count(key))
            return key;
    return nullptr;
}

// The key of an object under the scheme; false when it has none.
bool ObjectKey(const LayerScheme& scheme, AcDbEntity& ent, bool bIgnoreSpecial, std::string& key) {
    if (!bIgnoreSpecial) {
        if (const char* special = SpecialKey(scheme)) {
            // The casts also match classes derived from AcDbText and AcDbDimension. An object of
            // another type goes on to the key for the scheme's kind.
            const bool bText = dynamic_cast<AcDbText*>(&ent) != nullptr;
            const bool bDimension = dynamic_cast<AcDbDimension*>(&ent) != nullptr;
            const std::string s = special;
            if ((s == kKeyTextObjects && bText) || (s == kKeyDimensionObjects && bDimension) ||
                (s == kKeyTextAndDimensionObjects && (bText || bDimension))) {
                key = s;
                return true;
            }
        }
    }
    const std::string layer = ent.layer();
    switch (scheme.m_nKind) {
    case kSchemeLayer:
        key = layer;
        return true;
    case kSchemeLinetype: {
        const std::string linetype = ent.linetype();
        // A BYBLOCK object takes its linetype from the reference that inserts the block, so there
        // is nothing here to look up.
        if (acdbNamesEqual(linetype, "BYBLOCK"))
            return false;
        if (!acdbNamesEqual(linetype, "BYLAYER")) {
            key = linetype;
            return true;
        }
        if (layer == "DEFPOINTS") {
            key = "DEFPOINTS";
            return true;
        }
        // BYLAYER is resolved through the object's layer: on a layer with linetype HIDDEN the key
        // becomes "HIDDEN". That is why the key has to be read before the object changes layer.
        AcDbLayerTableRecord* rec = nullptr;
        if (acdbOpenObject(rec, ent.layerId(), AcDb::kForRead) != Acad::eOk)
            return false;
        const AcDbObjectId linetypeId = rec->linetypeObjectId();
        rec->close();
        key = NameOf(linetypeId);
        return !key.empty();
    }
    case kSchemeColor: {
        // The key is the colour number as text: colour 3 gives "3", and a BYLAYER object on a
        // layer of colour 1 gives "1". A BYBLOCK object has no colour of its own and gets no key.
        int color = ent.colorIndex();
        if (color == kColorByBlock)
            return false;
        if (color == kColorByLayer) {
            if (layer == "DEFPOINTS") {
                key = "DEFPOINTS";
                return true;
            }
            AcDbLayerTableRecord* rec = nullptr;
            if (acdbOpenObject(rec, ent.layerId(), AcDb::kForRead) != Acad::eOk)
                return false;
            color = rec->color().colorIndex();
            rec->close();
        }
        key = std::to_string(color);
        return true;
    }
    default:
        return false;
    }
}

// Every live object of every block of the database, opened for reading, in table order.
template <class Fn> void ForEachObject(AcDbDatabase& db, Fn&& fn) {
    AcDbBlockTable* blocks = nullptr;
    if (db.getBlockTable(blocks, AcDb::kForRead) != Acad::eOk)
        return;
    // The ids are gathered first, and the table, iterators and blocks are closed before fn runs,
    // so fn can upgrade an object or open other records with no iteration in progress. Blocks and
    // objects that won't open are passed over.
    std::vector<AcDbObjectId> blockIds;
    AcDbBlockTableIterator* it = nullptr;
    blocks->newIterator(it);
    for (; !it->done(); it->step()) {
        AcDbObjectId id;
        if (it->getRecordId(id) == Acad::eOk)
            blockIds.push_back(id);
    }
    delete it;
    blocks->close();
    for (AcDbObjectId blockId : blockIds) {
        AcDbBlockTableRecord* block = nullptr;
        if (acdbOpenObject(block, blockId, AcDb::kForRead) != Acad::eOk)
            continue;
        std::vector<AcDbObjectId> ids;
        AcDbBlockTableRecordIterator* bit = nullptr;
        block->newIterator(bit);
        for (; !bit->done(); bit->step()) {
            AcDbObjectId id;
            if (bit->getEntityId(id) == Acad::eOk)
                ids.push_back(id);
        }
        delete bit;
        block->close();
        for (AcDbObjectId id : ids) {
            AcDbEntity* ent = nullptr;
            if (acdbOpenAcDbEntity(ent, id, AcDb::kForRead) != Acad::eOk)
                continue;
            fn(*ent);
            ent->close();
        }
    }
}

// Working data of one application of a scheme to the side database.
struct Mapping {
    std::vector<std::string> existing;   // the side database's layers, in table order
    std::vector<std::string> targets;    // layers objects go to, and layers that stay
    std::vector<std::string> candidates; // layers that go when nothing needs them
    // Leads from an object's key to the layer it goes to. The lookup is by exact spelling, so an
    // entry has to be stored just as ObjectKey returns it.
    std::map<std::string, std::string> keyMap;
};

// Collects the layer names in table order and makes layer "0" current.
void CollectLayers(AcDbDatabase& db, AcDbLayerTable& table, Mapping& m) {
    AcDbLayerTableIterator* it = nullptr;
    table.newIterator(it);
    for (; !it->done(); it->step()) {
        AcDbObjectId id;
        if (it->getRecordId(id) != Acad::eOk)
            continue;
        const std::string name = NameOf(id);
        // The host won't erase the current layer, so "0", which is never a candidate for erasing,
        // takes that place.
        if (name == "0")
            db.setClayer(id);
        m.existing.push_back(name);
    }
    delete it;
}

AcDbObjectId ContinuousLinetype(AcDbDatabase& db) {
    AcDbLinetypeTable* linetypes = nullptr;
    AcDbObjectId id;
    if (db.getLinetypeTable(linetypes, AcDb::kForRead) == Acad::eOk) {
        linetypes->getAt("CONTINUOUS", id);
        linetypes->close();
    }
    return id;
}

// A new layer record of colour 7 and linetype CONTINUOUS in a table open for write.
Acad::ErrorStatus AddLayer(AcDbLayerTable& table, const std::string& name, AcDbObjectId linetype,
                           AcDbObjectId& id) {
    auto* rec = new AcDbLayerTableRecord;
    Acad::ErrorStatus es = rec->setName(name.c_str());
    rec->setColor(AcCmColor(kLayerColor));
    if (!linetype.isNull())
        rec->setLinetypeObjectId(linetype);
    if (es == Acad::eOk)
        es = table.add(id, rec);
    // The record belongs to the table once add succeeds, and is then only closed. After a failed
    // setName or add it is still owned here and has to be deleted.
    if (es != Acad::eOk) {
        delete rec;
        return es;
    }
    rec->close();
    return Acad::eOk;
}

void CreateMissingLayers(AcDbDatabase& db, AcDbLayerTable& table, const Mapping& m) {
    const AcDbObjectId continuous = ContinuousLinetype(db);
    if (table.upgradeOpen() != Acad::eOk)
        return;
    for (const std::string& target : m.targets)
        if (!Contains(m.existing, target)) {
            AcDbObjectId id;
            AddLayer(table, target, continuous, id);
        }
    table.downgradeOpen();
}

void MoveObjects(AcDbDatabase& db, const LayerScheme& scheme, const Mapping& m) {
    ForEachObject(db, [&](AcDbEntity& ent) {
        std::string key;
        if (!ObjectKey(scheme, ent, false, key))
            return;
        auto it = m.keyMap.find(key);
        // No entry means the object keeps its layer, colour and linetype. The upgrade comes last
        // in the test, so objects that stay are not opened for write.
        if (it == m.keyMap.end() || ent.upgradeOpen() != Acad::eOk)
            return;
        ent.setLayer(it->second.c_str(), true);
        // Drops the object's own colour and linetype so that it takes on those of the layer it was
        // just moved to.
        if (scheme.m_bDefaultToByLayer) {
            ent.setColorIndex(kColorByLayer, true);
            ent.setLinetype("BYLAYER", true);
        }
        ent.downgradeOpen();
    });
}

void EraseUnusedLayers(AcDbLayerTable& table, const Mapping& m) {
    for (const std::string& name : m.candidates) {
        if (Contains(m.targets, name))
            continue;
        AcDbLayerTableRecord* rec = nullptr;
        if (table.getAt(name, rec, AcDb::kForWrite) != Acad::eOk) {
            Message("Could not erase layer " + name);
            continue;
        }
        if (rec->erase() != Acad::eOk)
            Message("Could not erase layer " + name);
        rec->close();
    }
}

// The order matters: a target has to exist before objects move onto it, and objects have to leave
// a layer before it is erased. The table comes in open for read and is closed here, so callers
// must not use it afterwards.
void Finish(AcDbDatabase& db, AcDbLayerTable& table, const LayerScheme& scheme, Mapping& m) {
    CreateMissingLayers(db, table, m);
    MoveObjects(db, scheme, m);
    EraseUnusedLayers(table, m);
    table.close();
}

bool MapByLayer(AcDbDatabase& db, LayerScheme& scheme) {
    AcDbLayerTable* table = nullptr;
    if (db.getLayerTable(table, AcDb::kForRead) != Acad::eOk)
        return false;
    Mapping m;
    CollectLayers(db, *table, m);
    // An unmapped layer is its own target. With "Walls" mapped to "A-Wall" and "Doors" unmapped,
    // the targets are "A-WALL" and "DOORS": "A-WALL" is created if absent, "Walls" is erased, and
    // "Doors" stays because it matches "DOORS" without regard to case.
    for (const std::string& a : m.existing) {
        std::string b;
        if (!LookupTarget(scheme, a, b))
            b = a;
        b = win::ToUpperAscii(b);
        AddOnce(m.targets, b);
        if (!IsZeroOrDefpoints(a))
            m.candidates.push_back(a);
        m.keyMap[a] = b;
    }
    Finish(db, *table, scheme, m);
    return true;
}

bool MapByLinetypeOrColor(AcDbDatabase& db, LayerScheme& scheme) {
    AcDbLayerTable* table = nullptr;
    if (db.getLayerTable(table, AcDb::kForRead) != Acad::eOk)
        return false;
    Mapping m;
    CollectLayers(db, *table, m);
    // Every layer but these two starts as a candidate, and only the objects can save it below. A
    // layer that holds no object and isn't a target is therefore erased, while MapByLayer keeps an
    // unmapped empty one.
    for (const std::string& a : m.existing)
        if (!IsZeroOrDefpoints(a))
            m.candidates.push_back(a);
    const bool bIgnoreSpecial = scheme.m_nKind == kSchemeColor;
    // This pass only reads: it fills targets and keyMap while every object is still on its old
    // layer. MoveObjects makes the changes in a pass of its own.
    ForEachObject(db, [&](AcDbEntity& ent) {
        const std::string layer = ent.layer();
        std::string key;
        if (!ObjectKey(scheme, ent, bIgnoreSpecial, key)) {
            // An object without a key stays where it is, so its layer joins the targets to keep it
            // from being erased.
            if (!IsZeroOrDefpoints(layer))
                AddOnce(m.targets, layer);
            return;
        }
        std::string target;
        if (LookupTarget(scheme, key, target)) {
            target = win::ToUpperAscii(target);
            AddOnce(m.targets, target);
            m.keyMap[key] = target;
        } else if (layer == "DEFPOINTS") {
            m.keyMap["DEFPOINTS"] = "DEFPOINTS";
        } else if (layer != "0") {
            // The key has no mapping, so the object doesn't move and its layer has to be kept as
            // well.
            AddOnce(m.targets, layer);
        }
    });
    Finish(db, *table, scheme, m);
    return true;
}

} // namespace

bool InsertWithScheme(std::string drawingPath, std::string blockName, std::string schemeName) {
    // kFalse leaves the database empty, as readDwgFile needs it to be. The database is local, so
    // the mapping changes this copy in memory and not the drawing file.
    AcDbDatabase side(Adesk::kFalse);
    LayerScheme* scheme = FindScheme(schemeName);
    if (scheme == nullptr)
        return false;
    if (side.readDwgFile(drawingPath.c_str()) != Acad::eOk)
        return false;
    bool bMapped = true;
    switch (scheme->m_nKind) {
    case kSchemeLayer:
        bMapped = MapByLayer(side, *scheme);
        break;
    case kSchemeLinetype:
    case kSchemeColor:
        bMapped = MapByLinetypeOrColor(side, *scheme);
        break;
    // Other kinds, a block-name scheme among them, insert the drawing with its layers as they are.
    default:
        break;
    }
    if (!bMapped)
        return false;
    AcDbDatabase* current = acdbCurDwg();
    AcDbObjectId blockId;
    return current != nullptr &&
           current->insert(blockId, blockName.c_str(), &side, true) == Acad::eOk;
}

void SetLayerForBlockName(std::string blockName, std::string schemeName) {
    LayerScheme* scheme = FindScheme(schemeName);
    AcDbDatabase* db = acdbCurDwg();
    if (scheme == nullptr || scheme->m_nKind != kSchemeBlock || db == nullptr)
        return;
    // Remembered before the lookup, so RestoreCurrentLayer works the same whether or not a layer
    // gets set. A second call before it would replace the remembered layer with the one set by the
    // first, so the two functions have to be called in pairs.
    g_rememberedLayer = db->clayer();
    g_bLayerRemembered = true;

    std::string target;
    // The block name is looked up in upper case; one without a mapping leaves the current layer
    // alone.
    if (!LookupTarget(*scheme, win::ToUpperAscii(blockName), target))
        return;
    AcDbLayerTable* table = nullptr;
    if (db->getLayerTable(table, AcDb::kForRead) != Acad::eOk)
        return;
    AcDbObjectId found;
    AcDbLayerTableIterator* it = nullptr;
    table->newIterator(it);
    for (; !it->done() && found.isNull(); it->step()) {
        AcDbObjectId id;
        if (it->getRecordId(id) == Acad::eOk && acdbNamesEqual(NameOf(id), target))
            found = id;
    }
    delete it;
    if (!found.isNull()) {
        table->close();
        if (db->setClayer(found) != Acad::eOk)
            Message("Could not set layer, 1");
        return;
    }
    const AcDbObjectId continuous = ContinuousLinetype(*db);
    AcDbObjectId id;
    // If the upgrade fails, id stays null and the test after the close reports it with the same
    // message as a failed setClayer. A layer made here stays in the drawing after
    // RestoreCurrentLayer.
    if (table->upgradeOpen() == Acad::eOk)
        AddLayer(*table, target, continuous, id);
    table->close();
    if (id.isNull() || db->setClayer(id) != Acad::eOk)
        Message("Could not set layer, 2");
}

void RestoreCurrentLayer() {
    if (!g_bLayerRemembered)
        return;
    AcDbDatabase* db = acdbCurDwg();
    if (db == nullptr || db->setClayer(g_rememberedLayer) != Acad::eOk)
        Message("Could not set layer");
    // Cleared even after a failure, so another call does nothing instead of trying the old id
    // again.
    g_bLayerRemembered = false;
}
