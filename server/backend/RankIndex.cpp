/*
 * Keeps a board as two views of the same rows under one lock: a map from seq to value, and a tree
 * sorted by (-value, seq) in which an entry's place is its rank. The map supplies the value needed
 * to build a tree key, so a change has to touch both. RankIndex hands out boards by name and
 * version, fills a missing one from the store and passes recorded values on to it.
 */
#include "RankIndex.h"

#include <algorithm>

namespace mindi::backend {

void RankBoard::set(int64_t seq, int64_t value)
{
    std::unique_lock lock(mMutex);
    auto it = mValues.find(seq);
    if (it != mValues.end()) {
        if (it->second == value)
            return;
        // The tree key contains the old value, so this must run before the map forgets it, or seq
        // would stand in the tree twice. When seq 7 goes from 50 to 80, (-50, 7) is erased and
        // (-80, 7) inserted.
        mTree.erase(Key{-it->second, seq});
        it->second = value;
    } else {
        mValues.emplace(seq, value);
    }
    mTree.insert(Key{-value, seq});
}

void RankBoard::load(const std::vector<RankedValue>& values)
{
    std::unique_lock lock(mMutex);
    mTree.clear();
    mValues.clear();
    mValues.reserve(values.size());
    // Relies on a seq appearing once in the list: for a repeated one the map would keep the last
    // value while the tree kept both.
    for (const RankedValue& v : values) {
        mValues[v.seq] = v.value;
        mTree.insert(Key{-v.value, v.seq});
    }
}

size_t RankBoard::size() const
{
    std::shared_lock lock(mMutex);
    return mTree.size();
}

std::optional<int64_t> RankBoard::valueOf(int64_t seq) const
{
    std::shared_lock lock(mMutex);
    auto it = mValues.find(seq);
    if (it == mValues.end())
        return std::nullopt;
    return it->second;
}

std::optional<int64_t> RankBoard::positionOf(int64_t seq) const
{
    std::shared_lock lock(mMutex);
    auto it = mValues.find(seq);
    if (it == mValues.end())
        return std::nullopt;
    // order_of_key counts the keys strictly before this one, which is the position from 0. With
    // values 90, 70, 70 the tied players get 1 and 2, the lower seq first.
    return static_cast<int64_t>(mTree.order_of_key(Key{-it->second, seq}));
}

std::vector<RankBoard::Entry> RankBoard::range(int64_t start, int64_t count) const
{
    std::shared_lock lock(mMutex);
    std::vector<Entry> out;
    int64_t size = static_cast<int64_t>(mTree.size());
    if (start < 0 || start >= size || count <= 0)
        return out;
    auto it = mTree.find_by_order(static_cast<size_t>(start));
    for (int64_t pos = start; pos < size && pos < start + count; ++pos, ++it)
        out.push_back(Entry{it->second, -it->first, pos});
    return out;
}

std::vector<RankBoard::Entry> RankBoard::around(int64_t seq, int64_t count, bool& playerListed) const
{
    std::shared_lock lock(mMutex);
    std::vector<Entry> out;
    int64_t size = static_cast<int64_t>(mTree.size());
    auto found = mValues.find(seq);
    playerListed = found != mValues.end();
    // Without a value the player counts as one more entry after the last.
    int64_t total = playerListed ? size : size + 1;
    int64_t pos = playerListed ? static_cast<int64_t>(mTree.order_of_key(Key{-found->second, seq})) : size;
    if (count <= 0)
        return out;
    // The window is centred and then pushed back inside the board. With 10 entries, pos 9 and
    // count 5, start is 7, then cut to 10 - 5 = 5, giving positions 5 to 9; pos 0 gives -2, raised
    // to 0.
    int64_t start = pos - (count - 1) / 2;
    start = std::max<int64_t>(0, std::min(start, total - count));
    int64_t end = std::min(total, start + count);
    if (start < size) {
        auto it = mTree.find_by_order(static_cast<size_t>(start));
        for (int64_t p = start; p < std::min(end, size); ++p, ++it)
            out.push_back(Entry{it->second, -it->first, p});
    }
    // The unlisted player is not in the tree, so the loop above cannot produce this last entry.
    if (!playerListed && end == total)
        out.push_back(Entry{seq, 0, size});
    return out;
}

std::shared_ptr<RankBoard> RankIndex::board(const StatKey& key)
{
    auto id = std::make_pair(key.name, key.version);
    {
        std::lock_guard lock(mMutex);
        auto it = mBoards.find(id);
        if (it != mBoards.end())
            return it->second;
    }
    // One loader at a time, so a board is read from the store once.
    std::lock_guard load(mLoadMutex);
    {
        // Looks again, because a thread that waited for mLoadMutex may find the board put in by
        // the one before it.
        std::lock_guard lock(mMutex);
        auto it = mBoards.find(id);
        if (it != mBoards.end())
            return it->second;
    }
    // mMutex is free during this slow read, so boards already loaded stay reachable. A failed read
    // stores nothing, and the next call tries again.
    auto values = mStore.statisticBoard(key);
    if (!values)
        return nullptr;
    auto b = std::make_shared<RankBoard>();
    b->load(*values);
    std::lock_guard lock(mMutex);
    mBoards[id] = b;
    return b;
}

void RankIndex::record(const StatKey& key, int64_t seq, int64_t value)
{
    // A board first loaded here may already contain the committed value; set then finds it equal
    // and changes nothing.
    std::shared_ptr<RankBoard> b = board(key);
    if (b)
        b->set(seq, value);
}

} // namespace mindi::backend
