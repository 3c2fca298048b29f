// Chains (controls, bounding meshes) are walked by their head in a loop: a
// per-element recursion would nest one call per element, and a long chain
// would run out of stack. The head hands each later element its own level of
// the operation under a CChainStep, and the element's override, seeing
// itself driven, leaves the rest of the chain to the loop.
#pragma once

#include "ZTBase.h"

namespace ZT::internal {

class CChainStep {
public:
    explicit CChainStep(const CBase* element) noexcept : m_pOuter(t_pDriven) { t_pDriven = element; }
    ~CChainStep() { t_pDriven = m_pOuter; }
    CChainStep(const CChainStep&) = delete;
    CChainStep& operator=(const CChainStep&) = delete;

    // True while a chain loop on this thread runs `element`'s own level.
    static bool IsDriven(const CBase* element) noexcept { return t_pDriven == element; }

private:
    const CBase* m_pOuter;
    static thread_local const CBase* t_pDriven;
};

// Walks a chain from `head` by `next`, calling `step` on every element until
// it returns false. A chain that closes into a loop (which no attach makes,
// but a damaged graph could) ends when the walk comes round again.
template <typename T, typename Next, typename Step>
void WalkChain(T* head, Next next, Step step)
{
    T* slow = head;
    bool advance = false;
    for (T* e = head; e; e = next(e)) {
        if (!step(e)) return;
        if (advance) {
            slow = next(slow);
            if (slow == next(e)) return;
        }
        advance = !advance;
    }
}

}  // namespace ZT::internal
