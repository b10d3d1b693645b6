/*
 * Keeps a linked chain of host result buffers together with a vector of its nodes, so that values
 * can be appended at the tail and read by position. Around a host call the chain is lent out:
 * BeginHostCall drops the index, and until EndHostCall rebuilds it, appending does nothing and
 * reading by position fails.
 */
#include "src/insert/ResBufList.h"

CResBufList::~CResBufList() {
    // Clear returns early on a lent chain, so the flag must go first or the nodes would leak.
    m_bLent = false;
    Clear();
}

void CResBufList::Add(resbuf* pNode) {
    if (pNode == nullptr)
        return;
    // The index mirrors the chain, so its last entry is the tail and no walk is needed to append.
    if (m_pHead == nullptr)
        m_pHead = pNode;
    else
        m_index[static_cast<size_t>(m_nCount - 1)]->rbnext = pNode;
    ++m_nCount;
    m_index.push_back(pNode);
}

void CResBufList::AddString(const std::string& text) {
    if (m_bLent)
        return;
    resbuf* pNode = ads_newrb(RTSTR);
    if (pNode == nullptr)
        return;
    // The node gets its own copy because the caller's string may be gone before the chain is used.
    pNode->resval.rstring = newString(text.c_str());
    Add(pNode);
}

void CResBufList::AddReal(double value) {
    if (m_bLent)
        return;
    resbuf* pNode = ads_newrb(RTREAL);
    if (pNode != nullptr)
        pNode->resval.rreal = value;
    Add(pNode);
}

void CResBufList::AddShort(short value) {
    if (m_bLent)
        return;
    resbuf* pNode = ads_newrb(RTSHORT);
    if (pNode != nullptr)
        pNode->resval.rint = value;
    Add(pNode);
}

void CResBufList::AddNone() {
    if (m_bLent)
        return;
    Add(ads_newrb(RTNONE));
}

void CResBufList::Reindex() {
    m_index.clear();
    m_nCount = 0;
    for (resbuf* p = m_pHead; p != nullptr; p = p->rbnext) {
        m_index.push_back(p);
        ++m_nCount;
    }
}

void CResBufList::Append(resbuf* pChain) {
    if (m_bLent || pChain == nullptr)
        return;
    if (m_pHead == nullptr)
        m_pHead = pChain;
    else
        m_index[static_cast<size_t>(m_nCount - 1)]->rbnext = pChain;
    // The appended chain may hold several nodes, so the count is taken anew from the links.
    Reindex();
}

resbuf* CResBufList::BeginHostCall() {
    m_bLent = true;
    // The host needs a node to write into. When dimscale is read into an empty list, this node
    // receives the value, EndHostCall indexes it, and GetReal(0) returns it.
    if (m_pHead == nullptr)
        m_pHead = ads_newrb(RTNONE);
    m_index.clear();
    m_nCount = 0;
    return m_pHead;
}

void CResBufList::EndHostCall() {
    m_bLent = false;
    Reindex();
}

resbuf* CResBufList::Detach() {
    resbuf* pChain = m_pHead;
    m_pHead = nullptr;
    m_nCount = 0;
    m_index.clear();
    return pChain;
}

void CResBufList::Clear() {
    // The host is filling the chain; it is released once it comes back.
    if (m_bLent)
        return;
    if (m_bOwnsChain && m_pHead != nullptr)
        ads_relrb(m_pHead);
    m_pHead = nullptr;
    m_nCount = 0;
    m_index.clear();
    m_bOwnsChain = true;
}

bool CResBufList::IsEmpty() const {
    return m_bLent || m_nCount == 0;
}

resbuf* CResBufList::NodeAt(int nPos) const {
    if (m_bLent || nPos < 0 || nPos >= m_nCount)
        return nullptr;
    return m_index[static_cast<size_t>(nPos)];
}

bool CResBufList::IsString(int nPos) const {
    const resbuf* p = NodeAt(nPos);
    return p != nullptr && p->restype == RTSTR;
}

bool CResBufList::GetString(int nPos, std::string& text) const {
    const resbuf* p = NodeAt(nPos);
    if (p == nullptr || p->restype != RTSTR)
        return false;
    text = p->resval.rstring != nullptr ? p->resval.rstring : "";
    return true;
}

bool CResBufList::GetReal(int nPos, double& value) const {
    const resbuf* p = NodeAt(nPos);
    if (p == nullptr || p->restype != RTREAL)
        return false;
    value = p->resval.rreal;
    return true;
}

bool CResBufList::GetInt(int nPos, int& value) const {
    const resbuf* p = NodeAt(nPos);
    if (p == nullptr)
        return false;
    // Both integer widths are accepted; a real is refused, not rounded.
    if (p->restype == RTLONG) {
        value = static_cast<int>(p->resval.rlong);
        return true;
    }
    if (p->restype == RTSHORT) {
        value = p->resval.rint;
        return true;
    }
    return false;
}
