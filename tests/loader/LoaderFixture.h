#pragma once
// What the loader tests share: a library over temporary folders holding copies of real
// drawings, the test thread acting as the UI thread, and panes that record what the loader
// does to them.
#include "platform/win/UiThread.h"
#include "src/library/Block.h"
#include "src/library/Directory.h"
#include "src/loader/LibraryPanes.h"
#include "src/loader/Loader.h"
#include "tests/drawing/Fixtures.h"
#include "tests/support/Drawings.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace loadertest {

namespace fs = std::filesystem;

// A name of the real drawings, or a whole path (a drawing the build made).
inline std::string RealDrawing(const char* name) {
    const fs::path path =
        fs::path(name).is_absolute() ? fs::path(name) : ptest::RealDrawingsDir() / name;
    if (!fs::exists(path))
        throw std::runtime_error("missing real drawing " + path.string() +
                                 " (a test on real drawings starts with PT_NEED_REAL_DRAWINGS())");
    return path.string();
}
// Small real drawings: release 14 with a preview, release 11, release 10.
inline const char* const kR14 = "ldwg-r14-v.dwg";
inline const char* const kR11 = "ldwg-r11-entities-2d.dwg";
inline const char* const kR10 = "ldwg-r10-entities.dwg";
// A release 14 drawing with a preview from the sample library the build makes: always there.
inline const char* const kSampleR14 = PT_BINARY_DIR "/samples/door-1000.dwg";

inline void CopyDrawing(const char* real, const std::string& to) {
    ptest::CopyDrawing(RealDrawing(real), to);
}

// Replaces a drawing's bytes with garbage of the same length and puts its modification time
// back: a reader that opened it now would find no format, and the status compare sees no
// change (the creation time is the file's birth time, which a rewrite keeps).
inline void Garble(const std::string& path) {
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    fixtures::WriteFile(path, fixtures::Bytes(std::size_t(before.st_size), 0x5A));
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The test's own thread plays the UI thread: work handed to it queues until Pump runs it.
class UiLoop {
public:
    UiLoop() {
        win::MarkUiThread();
        win::SetUiDispatcher([this](std::function<void()> fn) { Post(std::move(fn)); });
    }
    ~UiLoop() { win::SetUiDispatcher(nullptr); }

    // What the installed dispatcher does; a test that puts its own in front of it to hold
    // some work back hands the rest on here.
    void Post(std::function<void()> fn) {
        {
            std::lock_guard lock(m_lock);
            m_queue.push_back(std::move(fn));
        }
        m_changed.notify_all();
    }

    // Runs queued work until done() holds; false after the time-out. done() is looked at
    // after every piece of work and at least every few milliseconds.
    bool PumpUntil(const std::function<bool()>& done, int seconds = 30) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::unique_lock lock(m_lock);
            if (!m_changed.wait_for(lock, std::chrono::milliseconds(5),
                                    [&] { return !m_queue.empty(); }))
                continue;
            std::function<void()> fn = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            fn();
        }
        return true;
    }

    // Runs whatever is queued, as the UI thread's loop would before the end.
    void RunPending() {
        for (;;) {
            std::unique_lock lock(m_lock);
            if (m_queue.empty())
                return;
            std::function<void()> fn = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            fn();
        }
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_queue;
};

// Panes that keep what they were told, checking that every call comes on the UI thread.
class RecordingPanes : public ILibraryPanes {
public:
    struct Item {
        std::array<std::string, 6> text;
        int image = 0;
        Block* data = nullptr;
    };
    struct Row {
        std::array<std::string, 3> text;
        Directory* data = nullptr;
    };

    std::vector<Item> items;
    std::vector<Row> rows;
    bool bPaneShown = true;
    bool bPlaceholderShown = false;
    bool bIconView = false;
    int nRestores = 0;
    int nClears = 0;
    Directory* pImagesOf = nullptr;
    int nOffThread = 0;
    // Called after an item got its Block (the fill's per-item step).
    std::function<void(int nItem)> onItemData;
    // Called when an item that carries its Block gets its picture: the row's refresh after
    // the Block was read.
    std::function<void(Block&)> onRefresh;
    // Every state letter the directory pane was given, row by row.
    std::vector<std::pair<Directory*, std::string>> letters;
    // Called after a row got its state letter.
    std::function<void(Directory*, const std::string&)> onLetter;

    void Check() {
        if (!win::IsUiThread())
            ++nOffThread;
    }
    void AddRow(Directory& directory) {
        directory.m_nItem = int(rows.size());
        rows.push_back({{directory.m_strDescription, "", ""}, &directory});
    }
    std::vector<std::string> ItemNames() const {
        std::vector<std::string> names;
        for (const Item& item : items)
            names.push_back(item.text[kColBlock]);
        return names;
    }

    void DeleteAllBlockItems() override {
        Check();
        items.clear();
        pImagesOf = nullptr;
        ++nClears;
    }
    void SetBlockImageLists(Directory& directory) override {
        Check();
        pImagesOf = &directory;
    }
    bool ShowsBlocksOf(const Directory& directory) override {
        Check();
        return pImagesOf == &directory;
    }
    int GetBlockItemCount() override {
        Check();
        return int(items.size());
    }
    int InsertBlockItem(int nPos, const std::string& text) override {
        Check();
        Item item;
        item.text[0] = text;
        nPos = std::clamp(nPos, 0, int(items.size()));
        items.insert(items.begin() + nPos, item);
        return nPos;
    }
    void ArrangeBlockItems() override { Check(); }
    void SetBlockItemText(int nItem, int nColumn, const std::string& text) override {
        Check();
        items.at(std::size_t(nItem)).text.at(std::size_t(nColumn)) = text;
    }
    void SetBlockItemImage(int nItem, int nImage) override {
        Check();
        items.at(std::size_t(nItem)).image = nImage;
        if (onRefresh && items[std::size_t(nItem)].data)
            onRefresh(*items[std::size_t(nItem)].data);
    }
    void SetBlockItemData(int nItem, Block* pBlock) override {
        Check();
        items.at(std::size_t(nItem)).data = pBlock;
        if (onItemData)
            onItemData(nItem);
    }
    int FindBlockItem(const Block* pBlock) override {
        Check();
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].data == pBlock)
                return int(i);
        return -1;
    }
    void ShowBlockPane(bool bShow) override {
        Check();
        bPaneShown = bShow;
    }
    void ShowPlaceholder(bool bShow) override {
        Check();
        bPlaceholderShown = bShow;
    }
    void SetBlockIconView() override {
        Check();
        bIconView = true;
    }
    void RestoreBlockView() override {
        Check();
        ++nRestores;
    }
    void RedrawBlockImages(Directory&) override { Check(); }
    int GetDirectoryItemCount() override {
        Check();
        return int(rows.size());
    }
    void SetDirectoryItemText(int nItem, int nColumn, const std::string& text) override {
        Check();
        rows.at(std::size_t(nItem)).text.at(std::size_t(nColumn)) = text;
        if (nColumn == kColStatus) {
            letters.emplace_back(rows[std::size_t(nItem)].data, text);
            if (onLetter)
                onLetter(rows[std::size_t(nItem)].data, text);
        }
    }
    Directory* GetDirectoryItemData(int nItem) override {
        Check();
        return rows.at(std::size_t(nItem)).data;
    }
    void DeleteDirectoryItem(int nItem) override {
        Check();
        rows.erase(rows.begin() + nItem);
    }
};

// The module's library and loader globals, a temporary folder per Directory, and the panes
// of an open browser.
class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ConstructLibraryGlobals();
        ConstructLoaderGlobals();
        SetLibraryPanes(&panes);
        g_bDialogOpen = true;
    }
    void TearDown() override {
        g_bDialogOpen = false;
        SetLibraryPanes(nullptr);
        SetLoaderClosingHook(nullptr);
        g_pCurrentDirectory = nullptr;
        DestroyLoaderGlobals();
        DestroyLibraryGlobals();
    }

    // A new Directory over a new folder holding copies of the given real drawings.
    // A test may pass a record of its own kind (one that notes its destruction, say).
    Directory& AddDirectory(const std::vector<std::pair<std::string, const char*>>& files,
                            std::unique_ptr<Directory> directory = nullptr) {
        folders.emplace_back();
        const std::string folder = folders.back().path().string();
        for (const auto& [name, real] : files)
            CopyDrawing(real, folders.back().file(name));
        if (!directory)
            directory = std::make_unique<Directory>();
        directory->m_strPath = folder;
        directory->m_strDescription = "Folder " + std::to_string(folders.size());
        Directory& ref = *directory;
        g_directories->push_back(std::move(directory));
        panes.AddRow(ref);
        return ref;
    }
    std::string PathOf(const Directory& directory, const std::string& name) {
        return directory.m_strPath + "/" + name;
    }
    static Block* FindBlock(Directory& directory, const std::string& name) {
        for (const auto& block : directory.m_blocks)
            if (block->m_strName == name)
                return block.get();
        return nullptr;
    }
    static std::vector<std::string> Names(const Directory& directory) {
        std::vector<std::string> names;
        for (const auto& block : directory.m_blocks)
            names.push_back(block->m_strName);
        return names;
    }

    std::deque<fixtures::TempDir> folders;
    RecordingPanes panes;
};

} // namespace loadertest
