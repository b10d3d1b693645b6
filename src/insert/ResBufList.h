#pragma once
// The one way this program builds and reads the host's result-buffer chains: command
// arguments, system variable values and LISP values, indexed so that nodes read by position.
#include <string>
#include <vector>

#include "platform/cad/ads.h"

class CResBufList {
public:
    CResBufList() = default;
    ~CResBufList();
    CResBufList(const CResBufList&) = delete;
    CResBufList& operator=(const CResBufList&) = delete;

    // Append one node; nothing while the chain is lent to the host.
    void AddString(const std::string& text);
    void AddReal(double value);
    void AddShort(short value);
    void AddNone();
    // Links a whole chain after the tail (taking it over) and indexes it.
    void Append(resbuf* pChain);

    // Lends the head node to a host call that fills it (an RTNONE node is made when there is
    // none); EndHostCall indexes whatever the host left.
    resbuf* BeginHostCall();
    void EndHostCall();

    // Hands the chain to the caller; nothing is released.
    resbuf* Detach();
    // Releases an owned chain; empty and owning afterwards. Nothing while the chain is lent.
    void Clear();

    bool IsEmpty() const;
    int Count() const { return m_nCount; }
    resbuf* Head() const { return m_pHead; }
    bool IsString(int nPos) const;
    bool GetString(int nPos, std::string& text) const;
    bool GetReal(int nPos, double& value) const;
    bool GetInt(int nPos, int& value) const;

private:
    resbuf* NodeAt(int nPos) const;
    void Add(resbuf* pNode);
    void Reindex();

    resbuf* m_pHead = nullptr;
    int m_nCount = 0;
    std::vector<resbuf*> m_index;
    bool m_bLent = false;
    bool m_bOwnsChain = true;
};
