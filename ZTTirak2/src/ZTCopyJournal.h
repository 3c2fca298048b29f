// The journal of one deep copy: it keeps every copy made under it alive
// until the outermost copying call on the thread returns, then lets go of
// the copies that nothing else holds (parts of a copy that failed, or copies
// an attach refused) and takes their entries out of the source-to-copy map.
// The map holds no references, so without this an entry could outlive its
// copy and a later copy with the same map would hand out a freed object.
#pragma once

#include <map>
#include <vector>

#include "ZTBase.h"

namespace ZT::internal {

class CCopyJournal {
public:
    // Opened by every copying level; the first one on the thread for a map
    // owns the journal, the ones nested in it add to it.
    explicit CCopyJournal(std::map<CBase*, CBase*>& copies);
    ~CCopyJournal();
    CCopyJournal(const CCopyJournal&) = delete;
    CCopyJournal& operator=(const CCopyJournal&) = delete;

    // Records a copy just entered in the map of the open journal, if any.
    static void Note(CBase* source, CBase* copy);

private:
    struct CEntry {
        CBase* source;
        CPointer<CBase> copy;
    };

    std::map<CBase*, CBase*>* m_pCopies;
    CCopyJournal* m_pOuter;
    bool m_bOwner;
    std::vector<CEntry> m_Entries;
};

}  // namespace ZT::internal
