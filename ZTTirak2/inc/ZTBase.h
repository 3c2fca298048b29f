// ZT::CBase: the root class of every scene-graph object.
//
// An object carries a name, a modified flag, an intrusive reference count and
// a process-wide unique id. It is shared through ZT::CPointer<T>: a new object
// starts with count 0 and is deleted by the release that brings the count back
// to 0, so scene-graph objects live on the heap only. Reference counts and the
// modified flag are atomic, so references may be taken and dropped on any
// thread (the parallel world update and the sound threads do); every other
// member is changed by one thread at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "ZTPointer.h"
#include "ZTProgress.h"
#include "ZTResult.h"
#include "ZTRtti.h"
#include "ZTStream.h"

// A 64-bit object id; 0 names no object. Ids are handed out in rising order
// from 1 and never reused; a copy of an object gets a fresh id.
using ZTObjectID = uint64_t;

namespace ZT {

class CBase {
public:
    CBase() noexcept;
    // Copies the name only: the copy is unmodified, uncounted and has its own id.
    CBase(const CBase& other);
    CBase& operator=(const CBase&) = delete;
    virtual ~CBase() = 0;

    void AddRef() const noexcept { m_nRefCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last one deletes the object.
    void Release() const noexcept;
    int32_t GetRefCount() const noexcept { return m_nRefCount.load(std::memory_order_relaxed); }

    void SetModified(bool modified) noexcept { m_bModified.store(modified, std::memory_order_relaxed); }
    void ClearModified() noexcept { SetModified(false); }
    bool IsModified() const noexcept { return m_bModified.load(std::memory_order_relaxed); }

    ZTObjectID GetObjectID() const noexcept { return m_ObjectID; }

    const std::wstring& GetName() const noexcept { return m_strName; }
    // Names are stored as UTF-16 on disk, so a character above U+10FFFF is
    // refused with 0x80000003 and the name left as it was.
    Result SetName(const std::wstring& name);

    bool IsKindOf(const CRtti* type) const noexcept { return GetRtti()->IsKindOf(type); }

    // The matching rule of the searches: a non-null type must be this
    // object's record (kindOf false) or one of its bases (kindOf true); a
    // non-null name must equal the object's name exactly. Null matches all.
    bool IsNameRttiMatch(const wchar_t* name, const CRtti* type, bool kindOf) const;

    // This object when it matches, else null. Derived classes go on to search
    // the objects they hold.
    virtual CBase* GetObjectByNameRtti(const wchar_t* name, const CRtti* type, bool kindOf) const;
    // Appends this object to `found` when it matches (duplicates kept, in the
    // order of discovery; `found` is never cleared).
    virtual void GetAllObjectsByNameRtti(std::vector<CBase*>& found, const wchar_t* name, const CRtti* type,
                                         bool kindOf) const;
    virtual const CRtti* GetRtti() const noexcept;
    virtual CVersion Version() const noexcept;
    // 0x80000003: only concrete classes copy themselves.
    virtual Result CopyConstructTo(CPointer<CBase>& copy) const;
    // An object already in `copies` yields its copy and 1; otherwise
    // CopyConstructTo, and the map records what it produced.
    virtual Result DeepCopyTo(CPointer<CBase>& copy, std::map<CBase*, CBase*>& copies, CProgress* progress) const;
    // Null target: 0x80000003; otherwise the name is copied onto the target.
    virtual Result AssignTo(CBase* target, std::vector<CPointer<CBase>>& released, CProgress* progress);
    // Persistence, this level's part of an object's frame: Save writes the
    // class name, the size of the rest, this level's version, the id and the
    // name; Load reads the version, the stored id (filed with the stream) and
    // the name; GetDiskUsed is the exact byte count Save writes.
    // This level's version record (2.1), and the version the running load
    // read for this level (0 before it has read one). Every class has its
    // own pair.
    Result SaveVersion(CStream& stream) const;
    const CVersion& Version(CStream& stream) const;
    virtual Result Load(CStream& stream, CStream::CMemberLink* link, CProgress* progress);
    virtual Result Link(CStream& stream, CStream::CMemberLink* link, CProgress* progress);
    virtual Result RegisterUniqueObject(CStream& stream, CProgress* progress) const;
    virtual Result PrepareSave(CStream& stream, CProgress* progress);
    virtual Result Save(CStream& stream, CProgress* progress) const;
    // XML is not supported: always 0x80000003.
    virtual Result SaveXml(CStream& stream, CProgress* progress) const;
    virtual Result _SaveXml(CStream& stream, CProgress* progress) const;
    // A fixed size estimate in bytes, not a measurement.
    virtual uint32_t GetMemoryUsed() const;
    virtual uint32_t GetDiskUsed() const;
    virtual bool IsLinkObjectRequired() const;
    // The counted references this object holds, in a fixed order (empty
    // entries included), and dropping the one at `index`. A load walks them
    // once after linking to break the reference cycles a document can build.
    virtual void GetHeldObjects(std::vector<CBase*>& held) const;
    virtual void DropHeldObject(size_t index);
    // Plain (uncounted) pointers a loaded object holds would dangle once the
    // load lets go of what only they name: before it does, each one naming
    // an object outside `kept` (what the roots reach through counted
    // references) is cleared.
    virtual void DropUnheldReferences(const CStream::ObjectSet& kept) { (void)kept; }
    // True while the object holds a plain pointer DropUnheldReferences may
    // clear; a load whose objects hold none skips the sweep.
    virtual bool HasUnheldReferences() const { return false; }

protected:
    // The searches of the derived levels reach the objects they hold through
    // these two: an object already on this thread's search path is not
    // entered again, so a graph that leads back to itself (a link object
    // naming an ancestor, say) ends the search instead of recursing without
    // end. Graphs without such loops give every match, duplicates included.
    static CBase* SearchHeld(const CBase* from, const CBase* held, const wchar_t* name, const CRtti* type, bool kindOf);
    static void SearchAllHeld(const CBase* from, const CBase* held, std::vector<CBase*>& found, const wchar_t* name,
                              const CRtti* type, bool kindOf);

    std::atomic<bool> m_bModified{false};
    std::wstring m_strName;
    mutable std::atomic<int32_t> m_nRefCount{0};
    ZTObjectID m_ObjectID;
};

namespace internal {

// One step of a search from `from` into `to` on this thread's search path;
// IsEntered() is false when `to` is already on it. Scoped to the step.
class CSearchStep {
public:
    CSearchStep(const CBase* from, const CBase* to);
    ~CSearchStep();
    CSearchStep(const CSearchStep&) = delete;
    CSearchStep& operator=(const CSearchStep&) = delete;

    bool IsEntered() const noexcept { return m_bEntered; }

private:
    bool m_bPushedFrom = false;
    bool m_bEntered = false;
};

}  // namespace internal

}  // namespace ZT
