#pragma once
// The holder of the module's globals, below every subsystem (std only).
//
// Module globals are built by _SetacrxPtp and torn down when the module is unloaded, never by
// load-time constructors: the host decides when the module starts, and a module unloaded and
// loaded again must start from fresh objects.
//
// A global that needs construction is a ModuleGlobal<T>: constant-initialised storage with a
// trivial destructor, so that loading and unloading the shared object runs no code of ours.
//     ModuleGlobal<std::list<Directory*>> g_directories;      // in the .cpp
//     extern ModuleGlobal<std::list<Directory*>> g_directories; // in the header
//     g_directories->push_back(p);  (*g_directories).size();  g_directories.Get();
// Plain globals that are constant-initialised with trivial destructors (ints, bools, pointers,
// std::mutex, std::atomic) need none of this.
//
// Each subsystem with globals has a Construct...Globals/Destroy...Globals pair in its own
// header; src/module/ModuleGlobals.cpp calls them in dependency order.
#include <cassert>
#include <new>
#include <utility>

template <class T> class ModuleGlobal {
public:
    constexpr ModuleGlobal() noexcept = default;
    ~ModuleGlobal() = default;
    ModuleGlobal(const ModuleGlobal&) = delete;
    ModuleGlobal& operator=(const ModuleGlobal&) = delete;

    // Builds the object in place; a second call leaves the existing object alone.
    template <class... Args> T& Construct(Args&&... args) {
        if (m_p == nullptr)
            m_p = ::new (static_cast<void*>(m_storage)) T(std::forward<Args>(args)...);
        return *m_p;
    }

    // Destroys the object; it stays reachable while its own destructor runs.
    void Destroy() noexcept {
        if (m_p != nullptr) {
            m_p->~T();
            m_p = nullptr;
        }
    }

    bool IsConstructed() const noexcept { return m_p != nullptr; }
    T* Get() const noexcept { return m_p; }
    T* operator->() const noexcept {
        assert(m_p != nullptr && "module global used outside _SetacrxPtp..unload");
        return m_p;
    }
    T& operator*() const noexcept {
        assert(m_p != nullptr && "module global used outside _SetacrxPtp..unload");
        return *m_p;
    }

private:
    alignas(T) unsigned char m_storage[sizeof(T)]{};
    T* m_p = nullptr;
};
