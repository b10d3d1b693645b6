// Reads the bytes as an archive. The first byte chooses what is read: records shaped like
// the library's (a folder record with two image lists and an owned list of file records),
// image-list streams alone, or strings and counts.
#include "platform/win/Archive.h"
#include "platform/win/ImageList.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace {

class FItem : public CObject {
    DECLARE_SERIAL(FItem)
public:
    std::string m_strName, m_strDescription;
    int m_n[8] = {};
    void Serialize(CArchive& ar) override {
        // Only loading is exercised; a store writes nothing.
        if (ar.IsStoring())
            return;
        ar >> m_strName >> m_strDescription;
        for (int& n : m_n)
            ar >> n;
    }
};
IMPLEMENT_SERIAL(FItem, CObject, 1)

class FFolder : public CObject {
    DECLARE_SERIAL(FFolder)
public:
    std::string m_strPath;
    double m_d = 0;
    int m_bLarge = 0;
    CImageList m_large, m_small;
    std::list<FItem*> m_items;
    // The list owns its records, so those already in it are freed with the folder.
    ~FFolder() override {
        for (FItem* p : m_items)
            delete p;
    }
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring())
            return;
        int n;
        ar >> n >> m_d >> m_strPath >> m_bLarge;
        // The flag comes from the input: with 0 no large list is read and the next bytes are taken
        // as the small one. A failed Read becomes an exception and so ends the whole archive.
        if (m_bLarge && !m_large.Read(&ar))
            throw CArchiveException(CArchiveException::genericException);
        if (!m_small.Read(&ar))
            throw CArchiveException(CArchiveException::genericException);
        ReadObjectList<FItem>(ar, m_items);
    }
};
IMPLEMENT_SERIAL(FFolder, CObject, 1)

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The entry point runs once per input, the registration once per process, before the first
    // archive is read.
    static const bool registered = [] {
        AfxRegisterClass(RUNTIME_CLASS(FItem));
        AfxRegisterClass(RUNTIME_CLASS(FFolder));
        return true;
    }();
    (void)registered;
    if (size < 1)
        return 0;
    CMemArchiveStream mem(data + 1, size - 1);
    CArchive ar(&mem, CArchive::load, 128);
    try {
        // A first byte of 0, 3 or 6 reads records, 1, 4 or 7 image lists, 2, 5 or 8 strings and
        // counts.
        switch (data[0] % 3) {
        case 0: {
            int t = 0;
            ar >> t;
            std::list<FFolder*> folders;
            // Declared after folders, so it is destroyed before the list and deletes the folders
            // whether the read ends normally or throws.
            struct Owner {
                std::list<FFolder*>& l;
                ~Owner() {
                    for (FFolder* p : l)
                        delete p;
                }
            } owner{folders};
            ReadObjectList<FFolder>(ar, folders);
            break;
        }
        case 1: {
            CImageList il;
            while (ar.BytesLeft() && il.Read(&ar)) {
                std::vector<uint32_t> px;
                // Asks for the last image; an empty list makes the index -1.
                il.GetPixels(il.GetImageCount() - 1, px);
            }
            break;
        }
        default:
            while (ar.BytesLeft()) {
                ar.ReadString();
                ar.ReadCount();
            }
        }
    } catch (const CArchiveException&) {
    }
    // An archive rejected with CArchiveException is a normal outcome and also ends here; an
    // exception of another type leaves the function.
    return 0;
}
