// Ranks of one statistic version held in memory: an order-statistic tree keyed by
// (value descending, account number), so a player's position and the entries around it come
// in logarithmic time, never by counting the players above. Each board is loaded from the
// store when first used and then kept in step by the writes this process makes.
#pragma once

#include "Store.h"

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace mindi::backend {

class RankBoard {
public:
    struct Entry {
        int64_t seq = 0;
        int64_t value = 0;
        int64_t position = 0; // from 0
    };

    void set(int64_t seq, int64_t value);
    void load(const std::vector<RankedValue>& values);
    size_t size() const;
    std::optional<int64_t> valueOf(int64_t seq) const;
    std::optional<int64_t> positionOf(int64_t seq) const;
    std::vector<Entry> range(int64_t start, int64_t count) const;
    // count entries centred on seq; a player without a value stands last with value 0.
    std::vector<Entry> around(int64_t seq, int64_t count, bool& playerListed) const;

private:
    using Key = std::pair<int64_t, int64_t>; // (-value, seq)
    using Tree = __gnu_pbds::tree<Key, __gnu_pbds::null_type, std::less<Key>, __gnu_pbds::rb_tree_tag,
                                  __gnu_pbds::tree_order_statistics_node_update>;
    mutable std::shared_mutex mMutex;
    Tree mTree;
    std::unordered_map<int64_t, int64_t> mValues;
};

class RankIndex {
public:
    explicit RankIndex(Store& store) : mStore(store) {}

    // The board of one statistic version, loaded on first use; nothing when the store fails.
    std::shared_ptr<RankBoard> board(const StatKey& key);
    // Records a value the store has just committed.
    void record(const StatKey& key, int64_t seq, int64_t value);

private:
    Store& mStore;
    std::mutex mMutex;
    std::map<std::pair<std::string, int64_t>, std::shared_ptr<RankBoard>> mBoards;
    std::mutex mLoadMutex;
};

} // namespace mindi::backend
