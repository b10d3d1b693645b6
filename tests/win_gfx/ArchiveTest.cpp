/*
 * Pins down the byte format that CArchive writes and the errors it raises on bad input. Tests
 * store through the fixture's Stored helper or spell the bytes out by hand, then load them through
 * a second archive over memory, and one test does the same over a file. Objects travel with their
 * class name at first use and with an index later, counted separately in each archive. Creating an
 * object by name needs the class registry, which the fixture fills once for TPart and TShelf.
 */
#include "platform/win/Archive.h"
#include "platform/win/File.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace {

// Two small serializable records standing in for the library's own.
class TPart : public CObject {
    DECLARE_SERIAL(TPart)
public:
    std::string m_strName;
    int m_nValue = 0;
    // The order of the fields is the stored format, so both branches must name them in the same
    // order.
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring())
            ar << m_strName << m_nValue;
        else
            ar >> m_strName >> m_nValue;
    }
};
// The last argument is the schema number. It is stored with the class name, and a different number
// in the data is refused on loading.
IMPLEMENT_SERIAL(TPart, CObject, 1)

class TShelf : public CObject {
    DECLARE_SERIAL(TShelf)
public:
    // The shelf owns these parts and deletes them in its destructor, so a test that lists parts
    // from the stack must clear the list first.
    std::list<TPart*> m_parts;
    ~TShelf() override {
        for (TPart* p : m_parts)
            delete p;
    }
    // The list is stored as a count followed by the objects. Loading refuses nulls, repeated
    // objects and objects that are not a TPart.
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring())
            WriteObjectList<TPart>(ar, m_parts);
        else
            ReadObjectList<TPart>(ar, m_parts);
    }
};
IMPLEMENT_SERIAL(TShelf, CObject, 2)

// Not registered, so an archive cannot create it by name.
class TSecret : public CObject {
    DECLARE_SERIAL(TSecret)
};
IMPLEMENT_SERIAL(TSecret, CObject, 1)

struct Registered {
    Registered() {
        AfxRegisterClass(RUNTIME_CLASS(TPart));
        AfxRegisterClass(RUNTIME_CLASS(TShelf));
    }
};

class Archive : public ::testing::Test {
protected:
    // The static local makes the registration run once for the whole program, at the first test of
    // this fixture.
    void SetUp() override { static Registered once; }

    template <class F> std::vector<BYTE> Stored(F write) {
        CMemArchiveStream mem;
        CArchive ar(&mem, CArchive::store);
        write(ar);
        // Close passes on what the archive still buffers, so it has to come before the stream's
        // data is taken.
        ar.Close();
        return mem.Data();
    }
};

// Takes ints so that the expected bytes can be written as plain literals; each value is cut down
// to a BYTE.
std::vector<BYTE> Bytes(std::initializer_list<int> b) {
    return std::vector<BYTE>(b.begin(), b.end());
}

TEST_F(Archive, NumbersAreLittleEndian) {
    auto bytes = Stored([](CArchive& ar) {
        // The sizes are 1, 2, 4, 4, 8 and 2 bytes, 21 in all. The double 1.5 is
        // 0x3FF8000000000000, so its six zero bytes come first and then F8 3F.
        ar << BYTE(0x01) << WORD(0x0203) << int(-2) << DWORD(0x04050607) << 1.5 << short(-1);
    });
    EXPECT_EQ(bytes, Bytes({0x01, 0x03, 0x02, 0xFE, 0xFF, 0xFF, 0xFF, 0x07, 0x06, 0x05, 0x04,
                            0,    0,    0,    0,    0,    0,    0xF8, 0x3F, 0xFF, 0xFF}));
    CMemArchiveStream mem(bytes.data(), bytes.size());
    CArchive ar(&mem, CArchive::load);
    BYTE b;
    WORD w;
    int i;
    DWORD d;
    double x;
    short s;
    ar >> b >> w >> i >> d >> x >> s;
    EXPECT_EQ(b, 1);
    EXPECT_EQ(w, 0x0203);
    EXPECT_EQ(i, -2);
    EXPECT_EQ(d, 0x04050607u);
    EXPECT_EQ(x, 1.5);
    EXPECT_EQ(s, -1);
    try {
        // All 21 bytes are used up by now, so reading even one more must throw.
        ar >> b;
        ADD_FAILURE();
    } catch (const std::exception& e) { // also a std::exception, with its text
        EXPECT_STREQ(e.what(), "Reached the end of the archive unexpectedly.");
    }
}

TEST_F(Archive, StringsCarryTheirLengthInOneThreeOrSevenBytes) {
    // Lengths up to 254 take one byte. From 255 on, 0xFF is followed by a word, and from 65534 on
    // by the word 0xFFFF and a DWORD: 70000 is 0x11170, stored as 70 11 01 00. The cases sit on
    // both sides of each limit.
    struct Case {
        size_t length;
        std::vector<BYTE> prefix;
    } cases[] = {
        {0, Bytes({0})},
        {254, Bytes({254})},
        {255, Bytes({0xFF, 0xFF, 0x00})},
        {65533, Bytes({0xFF, 0xFD, 0xFF})},
        {65534, Bytes({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00})},
        {65535, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00})},
        {70000, Bytes({0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        std::string s(c.length, 'x');
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = char('a' + i % 26);
        if (!s.empty())
            s[0] = '\xE9'; // bytes above 127 pass unchanged
        auto bytes = Stored([&](CArchive& ar) { ar << s << std::string("end"); });
        // The extra 4 bytes are the string "end" with its one length byte. Reading it back shows
        // that the first string consumed exactly its own bytes.
        ASSERT_EQ(bytes.size(), c.prefix.size() + c.length + 4);
        EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), bytes.begin()));
        CMemArchiveStream mem(bytes.data(), bytes.size());
        CArchive ar(&mem, CArchive::load);
        std::string r, end;
        ar >> r >> end;
        EXPECT_EQ(r, s);
        EXPECT_EQ(end, "end");
    }
}

TEST_F(Archive, CountsUseAWordOrAMarkerAndADword) {
    // 0xFFFF is the marker for the long form, so the largest count that fits the word is 0xFFFE.
    // The count 0xFFFF itself already takes 2 + 4 = 6 bytes.
    for (DWORD n : {0u, 0xFFFEu, 0xFFFFu, 70000u}) {
        auto bytes = Stored([&](CArchive& ar) { ar.WriteCount(n); });
        EXPECT_EQ(bytes.size(), n < 0xFFFF ? 2u : 6u);
        CMemArchiveStream mem(bytes.data(), bytes.size());
        CArchive ar(&mem, CArchive::load);
        EXPECT_EQ(ar.ReadCount(), n);
    }
}

TEST_F(Archive, ClassNameAndSchemaAtFirstUseThenAnIndex) {
    TShelf shelf;
    for (int i = 0; i < 2; ++i) {
        auto* p = new TPart;
        p->m_strName = i ? "B" : "A";
        p->m_nValue = i + 1;
        shelf.m_parts.push_back(p);
    }
    // A new class is written as the word 0xFFFF, its schema, the length of its name and the name.
    // A known class is 0x8000 plus its index, so the second part begins with 0x8003, stored as 03
    // 80.
    auto bytes = Stored([&](CArchive& ar) { ar.WriteObject(&shelf); });
    // Index 1 is the class TShelf, 2 the shelf, 3 the class TPart, 4 and 5 the parts.
    EXPECT_EQ(bytes,
              Bytes({0xFF, 0xFF, 0x02, 0x00, 0x06, 0x00, 'T', 'S', 'h', 'e', 'l', 'f', // shelf
                     0x02, 0x00,                                                       // count
                     0xFF, 0xFF, 0x01, 0x00, 0x05, 0x00, 'T', 'P', 'a', 'r', 't',      // part
                     0x01, 'A',  0x01, 0x00, 0x00, 0x00,                               //
                     0x03, 0x80,                                                       // part
                     0x01, 'B',  0x02, 0x00, 0x00, 0x00}));

    CMemArchiveStream mem(bytes.data(), bytes.size());
    CArchive ar(&mem, CArchive::load);
    std::unique_ptr<CObject> read(ar.ReadObject(RUNTIME_CLASS(TShelf)));
    auto* r = dynamic_cast<TShelf*>(read.get());
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->m_parts.size(), 2u);
    EXPECT_EQ(r->m_parts.back()->m_strName, "B");
    EXPECT_EQ(r->m_parts.back()->m_nValue, 2);
}

TEST_F(Archive, ObjectsStoredTwiceComeBackAsOne) {
    TPart part;
    part.m_strName = "x";
    auto bytes = Stored([&](CArchive& ar) {
        ar.WriteObject(&part);
        ar.WriteObject(&part);
        ar.WriteObject(nullptr);
    });
    // The class takes index 1 and the part index 2, so the second write is just the word 2, and
    // the null pointer is the word 0.
    EXPECT_EQ(std::vector<BYTE>(bytes.end() - 4, bytes.end()), Bytes({0x02, 0x00, 0x00, 0x00}));
    CMemArchiveStream mem(bytes.data(), bytes.size());
    CArchive ar(&mem, CArchive::load);
    // Later reads return the same pointer, so only this one may own the object.
    std::unique_ptr<CObject> a(ar.ReadObject(nullptr));
    EXPECT_EQ(ar.ReadObject(nullptr), a.get());
    EXPECT_EQ(ar.ReadObject(nullptr), nullptr);
}

TEST_F(Archive, BigIndexesUseTheLongTags) {
    // Class TShelf is index 1, the shelf 2, class TPart 3, the parts 4 to 0x8002.
    TShelf shelf;
    // The 0x7FFF parts take the indexes from 4 to 4 + 0x7FFE = 0x8002, which is more than a short
    // tag can hold, since the word 0x7FFF announces the long form.
    for (int i = 0; i < 0x7FFF; ++i)
        shelf.m_parts.push_back(new TPart);
    TShelf second;
    TSecret s1, s2;
    auto bytes = Stored([&](CArchive& ar) {
        ar.WriteObject(&shelf);
        ar.WriteObject(&second);              // class index 1 still fits a word; object 0x8003
        ar.WriteObject(shelf.m_parts.back()); // a reference to 0x8002
        ar.WriteObject(&s1);                  // new class 0x8004, object 0x8005
        ar.WriteObject(&s2);                  // class 0x8004 again
    });
    const size_t n = bytes.size();
    // The tag of s2 is the marker 0x7FFF and then the DWORD 0x80008004, whose top bit says class
    // and whose remainder is the index 0x8004.
    EXPECT_EQ(std::vector<BYTE>(bytes.end() - 6, bytes.end()),
              Bytes({0xFF, 0x7F, 0x04, 0x80, 0x00, 0x80}));
    // Counts back from the end: 6 bytes for s2, 13 for s1 (new class tag, schema, name length and
    // the 7 letters of TSecret) and 6 for the reference itself. TSecret stores no fields of its
    // own.
    const size_t ref = n - 6 - (2 + 2 + 2 + 7) - 6;
    EXPECT_EQ(std::vector<BYTE>(bytes.begin() + long(ref), bytes.begin() + long(ref) + 6),
              Bytes({0xFF, 0x7F, 0x02, 0x80, 0x00, 0x00}));

    CMemArchiveStream mem(bytes.data(), n);
    CArchive ar(&mem, CArchive::load);
    std::unique_ptr<CObject> r1(ar.ReadObject(nullptr));
    std::unique_ptr<CObject> r2(ar.ReadObject(nullptr));
    // This is a part owned by the shelf in r1, so it is only compared and never given an owner of
    // its own.
    EXPECT_EQ(ar.ReadObject(nullptr), static_cast<TShelf*>(r1.get())->m_parts.back());
    // TSecret is not registered, so it can be created only because the caller passes its class.
    std::unique_ptr<CObject> r3(ar.ReadObject(RUNTIME_CLASS(TSecret)));
    std::unique_ptr<CObject> r4(ar.ReadObject(RUNTIME_CLASS(TSecret)));
    EXPECT_TRUE(r4->IsKindOf(RUNTIME_CLASS(TSecret)));
    EXPECT_NE(r3.get(), r4.get());
}

TEST_F(Archive, RefusesUnknownClassWrongSchemaAndBadTags) {
    TSecret secret;
    TPart part;
    const auto good = Stored([&](CArchive& ar) { ar.WriteObject(&part); });
    // In the good bytes the schema is at offset 2, the length of the name at 4 and the name at 6,
    // so writing 'X' at 6 turns TPart into XPart.
    auto patched = [&](size_t at, BYTE v) {
        auto b = good;
        b[at] = v;
        return b;
    };
    // A null request accepts whatever class the data names, provided that it is registered. In the
    // handmade tags 0x8005 means class 5 and 0x0005 means object 5, and a fresh archive has seen
    // neither.
    struct Case {
        std::string name;
        std::vector<BYTE> bytes;
        const CRuntimeClass* requested;
        int cause;
    } cases[] = {
        {"unknown class", Stored([&](CArchive& ar) { ar.WriteObject(&secret); }), nullptr,
         CArchiveException::badClass},
        {"other schema", patched(2, 2), nullptr, CArchiveException::badSchema},
        {"renamed class", patched(6, 'X'), nullptr, CArchiveException::badClass},
        {"class name too long", patched(4, 200), nullptr, CArchiveException::badClass},
        {"not the class asked for", good, RUNTIME_CLASS(TShelf), CArchiveException::badClass},
        {"class index never seen", Bytes({0x05, 0x80}), nullptr, CArchiveException::badIndex},
        {"object index never seen", Bytes({0x05, 0x00}), nullptr, CArchiveException::badIndex},
        {"big class index never seen", Bytes({0xFF, 0x7F, 0x09, 0x00, 0x00, 0x80}), nullptr,
         CArchiveException::badIndex},
        {"ends inside the tag", Bytes({0xFF}), nullptr, CArchiveException::endOfFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMemArchiveStream mem(c.bytes.data(), c.bytes.size());
        CArchive ar(&mem, CArchive::load);
        try {
            // If the read succeeds against expectation, the delete keeps the failing test from
            // leaking the object.
            delete ar.ReadObject(c.requested);
            ADD_FAILURE() << "read";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, c.cause);
        }
    }
    // The unknown class is read once its name is the one asked for.
    auto bytes = Stored([&](CArchive& ar) { ar.WriteObject(&secret); });
    CMemArchiveStream mem(bytes.data(), bytes.size());
    CArchive ar(&mem, CArchive::load);
    std::unique_ptr<CObject> s(ar.ReadObject(RUNTIME_CLASS(TSecret)));
    EXPECT_TRUE(s->IsKindOf(RUNTIME_CLASS(TSecret)));
}

TEST_F(Archive, OwnedListsRefuseNullsAndSecondOwners) {
    TPart part;
    // First the same part is listed twice, then a part and a null. The repeat is stored as a
    // reference to index 4, which does exist but would give the part two owners.
    for (TPart* second : {&part, static_cast<TPart*>(nullptr)}) {
        TShelf shelf;
        shelf.m_parts = {&part, second};
        auto bytes = Stored([&](CArchive& ar) { ar.WriteObject(&shelf); });
        // The part lives on the stack, so the list is emptied before the shelf's destructor could
        // delete it.
        shelf.m_parts.clear();
        CMemArchiveStream mem(bytes.data(), bytes.size());
        CArchive ar(&mem, CArchive::load);
        try {
            delete ar.ReadObject(RUNTIME_CLASS(TShelf));
            ADD_FAILURE();
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
        }
    }
}

TEST_F(Archive, ListsRefuseObjectsOfAnotherClass) {
    // A shelf whose part list holds a shelf.
    auto bytes = Stored([&](CArchive& ar) {
        TShelf outer;
        // Writes by hand what storing a shelf would produce, because a list of TPart pointers
        // cannot hold a shelf.
        ar.WriteClass(RUNTIME_CLASS(TShelf));
        ar.WriteCount(1);
        ar.WriteObject(&outer); // its class is known by now: tag 0x8001, then an empty list
    });
    CMemArchiveStream mem(bytes.data(), bytes.size());
    CArchive ar(&mem, CArchive::load);
    try {
        delete ar.ReadObject(RUNTIME_CLASS(TShelf));
        ADD_FAILURE();
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::badClass);
    }
}

TEST_F(Archive, EveryTruncationThrowsAndLeaksNothing) {
    TShelf shelf;
    for (int i = 0; i < 3; ++i) {
        auto* p = new TPart;
        p->m_strName = std::string(300, char('a' + i));
        shelf.m_parts.push_back(p);
    }
    const auto good = Stored([&](CArchive& ar) { ar.WriteObject(&shelf); });
    // The loop stops one byte short of the full data, so every length tried is a real cut,
    // starting with no data at all.
    for (size_t n = 0; n < good.size(); ++n) {
        CMemArchiveStream mem(good.data(), n);
        // The 128-byte buffer is smaller than each 300-byte name, so cuts also fall inside strings
        // that need several refills.
        CArchive ar(&mem, CArchive::load, 128);
        EXPECT_THROW(delete ar.ReadObject(nullptr), CArchiveException) << n;
    }
}

TEST_F(Archive, LengthsAndCountsBeyondTheDataAllocateNothing) {
    // Each entry claims far more than follows it: the strings claim 0xFFFFFFFF and 0xFFFE bytes
    // and have one, and the list claims 0xFFFFFFFF objects and has none. A failed huge allocation
    // would throw std::bad_alloc, which the handler below does not catch.
    struct Case {
        std::string name;
        std::vector<BYTE> bytes;
    } cases[] = {
        {"string of 4 GB", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'a'})},
        {"string of 64 KB", Bytes({0xFF, 0xFE, 0xFF, 'a'})},
        {"list of 4 G objects", Bytes({0xFF, 0xFF, 0x02, 0x00, 0x06, 0x00, 'T', 'S', 'h', 'e', 'l',
                                       'f', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMemArchiveStream mem(c.bytes.data(), c.bytes.size());
        CArchive ar(&mem, CArchive::load);
        try {
            // The name of the case selects the reader, so a new string case must have a name that
            // starts with "string".
            if (c.name.starts_with("string"))
                ar.ReadString();
            else
                delete ar.ReadObject(nullptr);
            ADD_FAILURE();
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
        }
    }
}

TEST_F(Archive, WrongDirectionThrows) {
    CMemArchiveStream mem;
    CArchive st(&mem, CArchive::store);
    int i;
    // The direction is fixed when the archive is built, and using the other operator throws
    // instead of touching the data.
    EXPECT_THROW(st >> i, CArchiveException);
    CArchive ld(&mem, CArchive::load);
    EXPECT_THROW(ld << 1, CArchiveException);
}

TEST_F(Archive, OverAFileBothWays) {
    // This folder class comes from tests/support, and its path is a std::filesystem::path.
    const ptest::TempDir temp("win_gfx_archive");
    const std::filesystem::path& dir = temp.path();
    std::string path = (dir / "t.bin").string();
    // 100000 characters are past the 65534 limit, so the long length form goes through a real file
    // too.
    std::string big(100000, 'q');
    {
        win::CFile f(path, win::CFile::modeCreate | win::CFile::modeWrite);
        CArchive ar(&f, CArchive::store);
        ar << int(7) << big;
        TPart p;
        p.m_strName = "door";
        ar.WriteObject(&p);
        // The file must still be open when the buffered bytes are written out. The archive is also
        // declared after the file, so it is destroyed first.
        ar.Close();
    }
    {
        win::CFile f(path, win::CFile::modeRead);
        CArchive ar(&f, CArchive::load);
        int i = 0;
        std::string s;
        ar >> i >> s;
        EXPECT_EQ(i, 7);
        EXPECT_EQ(s, big);
        std::unique_ptr<CObject> o(ar.ReadObject(RUNTIME_CLASS(TPart)));
        EXPECT_EQ(static_cast<TPart*>(o.get())->m_strName, "door");
        // Nothing may be left over once the three values have been read.
        EXPECT_EQ(ar.BytesLeft(), 0u);
    }
}

} // namespace
