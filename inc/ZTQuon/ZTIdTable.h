// ZT::CIdTable: the map of an object stream's load, duplicate, registration
// and class-version tables. One block of entries and one block of hash
// slots, so filling it costs no allocation per entry, while iteration still
// runs in ascending key order as the link phase and the cycle walk rely on.
//
// Entries are appended as they come; keys mostly arrive in rising order and
// then the block stays sorted. A key out of order only marks it unsorted: it
// is sorted once, on the next ordered access (begin, lower_bound), so a
// document whose ids come in any order still costs n log n, never n squared.
// Lookups go through the hash slots and never need the order. The slots
// catch up with the entries only when a lookup needs them: a key above every
// key filed so far cannot be there, so filing rising ids hashes nothing.
//
// Like the map it stands for, insertion invalidates iterators; nothing
// inserts while a table is being walked.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

namespace ZT {

// Whether `count` distinct ids from `first` to `last` lie close enough
// together for a block indexed by id, rather than a hash, to hold them: the
// ids one save writes, or the objects one load makes, mostly do.
constexpr bool IsShortIdRun(uint64_t first, uint64_t last, size_t count) noexcept
{
    return first <= last && last - first < 4 * static_cast<uint64_t>(count) + 64;
}

template <class Key, class Value>
class CIdTable {
public:
    using value_type = std::pair<Key, Value>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    CIdTable() = default;
    CIdTable(const CIdTable& other) : m_Entries(other.m_Entries), m_bSorted(other.m_bSorted), m_MaxKey(other.m_MaxKey)
    {}
    CIdTable(CIdTable&&) noexcept = default;
    CIdTable& operator=(const CIdTable& other)
    {
        if (this != &other) {
            m_Entries = other.m_Entries;
            m_bSorted = other.m_bSorted;
            m_MaxKey = other.m_MaxKey;
            m_Slots.clear();
            m_nIndexed = 0;
        }
        return *this;
    }
    CIdTable& operator=(CIdTable&&) noexcept = default;

    size_t size() const noexcept { return m_Entries.size(); }
    bool empty() const noexcept { return m_Entries.empty(); }
    void clear() noexcept
    {
        m_Entries.clear();
        m_Slots.clear();
        m_nIndexed = 0;
        m_bSorted = true;
    }
    void reserve(size_t count)
    {
        m_Entries.reserve(count);
        if (SlotsFor(count) > m_Slots.size()) Rehash(SlotsFor(count));
    }

    // Ascending key order.
    iterator begin()
    {
        Sort();
        return m_Entries.begin();
    }
    iterator end() noexcept { return m_Entries.end(); }
    const_iterator begin() const
    {
        Sort();
        return m_Entries.begin();
    }
    const_iterator end() const noexcept { return m_Entries.end(); }

    iterator find(const Key& key)
    {
        const size_t at = Locate(key);
        return at == kNone ? m_Entries.end() : m_Entries.begin() + static_cast<std::ptrdiff_t>(at);
    }
    const_iterator find(const Key& key) const
    {
        const size_t at = Locate(key);
        return at == kNone ? m_Entries.end() : m_Entries.begin() + static_cast<std::ptrdiff_t>(at);
    }
    size_t count(const Key& key) const { return Locate(key) == kNone ? 0 : 1; }
    // The first entry whose key is not below `key`.
    iterator lower_bound(const Key& key)
    {
        Sort();
        return std::lower_bound(m_Entries.begin(), m_Entries.end(), key,
                                [](const value_type& entry, const Key& k) { return entry.first < k; });
    }

    // Files `value` under `key` unless the key is there already; the entry
    // and whether it was filed.
    std::pair<iterator, bool> emplace(const Key& key, Value value)
    {
        if (IsAboveAll(key)) return {Append(key, std::move(value)), true};
        const size_t at = Locate(key);
        if (at != kNone) return {m_Entries.begin() + static_cast<std::ptrdiff_t>(at), false};
        return {Append(key, std::move(value)), true};
    }
    // The hint is not needed: an append is already the cheap case.
    iterator emplace_hint(const_iterator, const Key& key, Value value) { return emplace(key, std::move(value)).first; }
    Value& operator[](const Key& key)
    {
        if (IsAboveAll(key)) return Append(key, Value())->second;
        const size_t at = Locate(key);
        if (at != kNone) return m_Entries[at].second;
        return Append(key, Value())->second;
    }
    // 1 when the key was there.
    size_t erase(const Key& key)
    {
        const size_t at = Locate(key);
        if (at == kNone) return 0;
        m_Entries.erase(m_Entries.begin() + static_cast<std::ptrdiff_t>(at));
        // The highest key stays an upper bound, which is all it is used as.
        m_Slots.clear();
        m_nIndexed = 0;
        return 1;
    }

private:
    static constexpr size_t kNone = ~size_t(0);
    // Slot value 0 is free; others hold an entry's position plus one.
    using Slot = uint32_t;

    static uint64_t KeyBits(const Key& key) noexcept
    {
        if constexpr (std::is_pointer_v<Key>) {
            return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key));
        } else {
            return static_cast<uint64_t>(key);
        }
    }
    // Fibonacci hashing: consecutive ids and neighbouring addresses spread
    // over the whole block; the top bits are the slot.
    size_t Home(const Key& key) const noexcept
    {
        return static_cast<size_t>((KeyBits(key) * 0x9E3779B97F4A7C15ull) >> m_nShift);
    }
    // At most half the slots are used.
    static size_t SlotsFor(size_t entries) noexcept
    {
        size_t slots = 16;
        while (slots < 2 * entries) slots *= 2;
        return slots;
    }

    bool IsAboveAll(const Key& key) const noexcept { return m_Entries.empty() || std::less<Key>()(m_MaxKey, key); }
    size_t Locate(const Key& key) const
    {
        if (m_Entries.empty()) return kNone;
        CatchUp();
        const size_t mask = m_Slots.size() - 1;
        for (size_t at = Home(key);; at = (at + 1) & mask) {
            const Slot slot = m_Slots[at];
            if (slot == 0) return kNone;
            if (m_Entries[slot - 1].first == key) return slot - 1;
        }
    }
    void Place(size_t position) const noexcept
    {
        const size_t mask = m_Slots.size() - 1;
        size_t at = Home(m_Entries[position].first);
        while (m_Slots[at] != 0) at = (at + 1) & mask;
        m_Slots[at] = static_cast<Slot>(position + 1);
    }
    void Rehash(size_t slots) const
    {
        m_Slots.assign(slots, 0);
        m_nShift = 64 - static_cast<unsigned>(std::countr_zero(slots));
        for (size_t i = 0; i < m_Entries.size(); ++i) Place(i);
        m_nIndexed = m_Entries.size();
    }
    // Files the entries appended since the slots were last complete; all of
    // them when the slots are stale (after a sort or an erase) or too few.
    void CatchUp() const
    {
        if (m_nIndexed == m_Entries.size()) return;
        if (m_nIndexed == 0 || SlotsFor(m_Entries.size()) > m_Slots.size()) {
            Rehash(SlotsFor(m_Entries.size()) * 2);
            return;
        }
        for (size_t i = m_nIndexed; i < m_Entries.size(); ++i) Place(i);
        m_nIndexed = m_Entries.size();
    }
    iterator Append(const Key& key, Value value)
    {
        if (m_Entries.empty()) {
            m_MaxKey = key;
        } else if (std::less<Key>()(m_MaxKey, key)) {
            m_MaxKey = key;
        } else {
            m_bSorted = false;
        }
        m_Entries.emplace_back(key, std::move(value));
        return m_Entries.end() - 1;
    }
    // Sorting moves entries, so the slots are stale until the next lookup
    // rebuilds them; the table stays the same set of entries, hence the
    // const form and the mutable blocks.
    void Sort() const
    {
        if (m_bSorted) return;
        if (!PlaceByKey()) {
            std::sort(m_Entries.begin(), m_Entries.end(),
                      [](const value_type& a, const value_type& b) { return a.first < b.first; });
        }
        m_bSorted = true;
        m_nIndexed = 0;
    }
    // Ids of one document mostly come from a short run of numbers: then each
    // entry goes straight to its place in a block as long as the run, with no
    // comparison. False, and nothing moved, for other keys or a sparse run.
    bool PlaceByKey() const
    {
        if constexpr (!std::is_integral_v<Key>) {
            return false;
        } else {
            // Erasing can leave too few entries to need any order.
            if (m_Entries.size() < 2) return true;
            const auto [low, high] = std::minmax_element(
                m_Entries.begin(), m_Entries.end(),
                [](const value_type& a, const value_type& b) { return a.first < b.first; });
            const uint64_t first = KeyBits(low->first);
            const uint64_t span = KeyBits(high->first) - first;
            if (!IsShortIdRun(0, span, m_Entries.size())) return false;
            // Keys are unique, so each place holds at most one entry.
            std::vector<Slot> places(static_cast<size_t>(span) + 1, 0);
            for (size_t i = 0; i < m_Entries.size(); ++i) {
                places[static_cast<size_t>(KeyBits(m_Entries[i].first) - first)] = static_cast<Slot>(i + 1);
            }
            std::vector<value_type> sorted;
            sorted.reserve(m_Entries.size());
            for (const Slot place : places) {
                if (place != 0) sorted.push_back(std::move(m_Entries[place - 1]));
            }
            // Back into the same block: an end() taken before the sort stays valid.
            std::move(sorted.begin(), sorted.end(), m_Entries.begin());
            return true;
        }
    }

    mutable std::vector<value_type> m_Entries;
    mutable std::vector<Slot> m_Slots;
    mutable unsigned m_nShift = 64;
    // Entries [0, m_nIndexed) are in the slots.
    mutable size_t m_nIndexed = 0;
    mutable bool m_bSorted = true;
    // The highest key filed (an upper bound once one is erased).
    Key m_MaxKey{};
};

}  // namespace ZT
