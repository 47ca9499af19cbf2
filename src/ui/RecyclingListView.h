// A clipped list over any number of records that draws them with a small fixed pool of row
// nodes: while the list scrolls, a row that leaves one edge is moved to the other and handed
// the record now shown there. The pool has as many rows as fit in the viewport plus one, so a
// board of a hundred players costs as many nodes as one of six.
//
// Rows are made by `makeRow` (once, when the pool is built) and filled by `bindRow`, which is
// called only when a row starts showing another record. Rows without a record are hidden.
// The view moves by its up and down buttons, by scrollTo and by the rows' index.
#pragma once

#include "engine/Node.h"

#include <functional>
#include <vector>

namespace mindi {

class UIButton;

class RecyclingListView : public Component {
public:
    static constexpr double SCROLL_TIME = 0.25;

    // Makes the row node of pool slot `slot` under `content`.
    std::function<Node&(Node& content, int slot)> makeRow;
    // The record `index` is now shown by the row of pool slot `slot`.
    std::function<void(int slot, int index)> bindRow;

    float rowHeight = 80;
    float spacing = 8;
    UIButton* upButton = nullptr;
    UIButton* downButton = nullptr;
    Node* thumb = nullptr; // optional; moves along its parent rail

    // The number of records; the view returns to the top and every row is bound again.
    void setItemCount(int count);
    int itemCount() const { return mCount; }

    float rowStride() const { return rowHeight + spacing; }
    float contentHeight() const;
    float maxOffset() const;
    float offset() const { return mOffset; }
    void scrollTo(float offset, bool instant = false);
    void scrollBy(float delta) { scrollTo(mTarget + delta); }
    // Brings record `index` into the middle of the view, as far as the ends allow.
    void scrollToIndex(int index, bool instant = false);
    void bindButtons();
    // Enables the arrows by whether there is more to see each way.
    void refreshControls();

    // The rows of the pool (built on first use).
    int poolSize() const { return static_cast<int>(mRows.size()); }
    Node* row(int slot) const;
    // The record a pool slot shows, -1 when it shows none.
    int indexAt(int slot) const;
    // The pool slot showing record `index`, -1 when it is not on screen.
    int slotOf(int index) const;

protected:
    void awake() override;
    void onDestroy() override;

private:
    void ensurePool();
    void apply(float offset, bool rebindAll);

    Node* mContent = nullptr;
    std::vector<Node*> mRows;
    std::vector<int> mShown;
    int mCount = 0;
    float mOffset = 0;
    float mTarget = 0;
    bool mBound = false;
};

} // namespace mindi
