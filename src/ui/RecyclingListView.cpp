/*
 * Shows a window onto a long list by giving record i to slot i mod pool and moving the row nodes
 * as the offset changes. setItemCount starts again at the top, and scrollTo clamps a target and
 * jumps or tweens to it. Both go through apply, which places, hides and rebinds the rows and sets
 * the thumb. mTarget is where the view is going and mOffset where it is now; paging and the
 * arrows' state work from mTarget. Until makeRow is set, no rows exist.
 */
#include "ui/RecyclingListView.h"

#include "engine/AppContext.h"
#include "framework/UIButton.h"

#include <algorithm>
#include <cmath>

namespace mindi {

void RecyclingListView::awake() { node().setClipChildren(true); }

void RecyclingListView::ensurePool()
{
    // The pool keeps the size it was first built with, so a later change of view or row height
    // adds no rows. Without makeRow it stays empty, and the loop in apply, with its modulo by the
    // pool size, does not run.
    if (!mRows.empty() || !makeRow)
        return;
    mContent = &node().addChild("Content");
    mContent->setSize(node().size());
    // One row more than fits, so a partly scrolled view has no gap at either edge.
    const int pool = static_cast<int>(std::ceil(node().size().y / rowStride())) + 1;
    for (int slot = 0; slot < pool; ++slot) {
        Node& r = makeRow(*mContent, slot);
        r.setActive(false);
        mRows.push_back(&r);
        mShown.push_back(-1);
    }
}

Node* RecyclingListView::row(int slot) const
{
    return slot >= 0 && slot < poolSize() ? mRows[static_cast<std::size_t>(slot)] : nullptr;
}

int RecyclingListView::indexAt(int slot) const
{
    return slot >= 0 && slot < poolSize() ? mShown[static_cast<std::size_t>(slot)] : -1;
}

int RecyclingListView::slotOf(int index) const
{
    // Hidden slots hold -1, so a negative index must not match them.
    for (int slot = 0; slot < poolSize(); ++slot)
        if (mShown[static_cast<std::size_t>(slot)] == index && index >= 0)
            return slot;
    return -1;
}

float RecyclingListView::contentHeight() const
{
    return mCount > 0 ? static_cast<float>(mCount) * rowStride() - spacing : 0;
}

float RecyclingListView::maxOffset() const { return std::max(0.0f, contentHeight() - node().size().y); }

void RecyclingListView::setItemCount(int count)
{
    ensurePool();
    mCount = std::max(0, count);
    // A tween still running would write its old offsets over the reset. All rows are bound again
    // because the same index may now stand for another record.
    context().tweens().cancelTarget(&mOffset);
    mTarget = 0;
    apply(0, true);
    refreshControls();
}

void RecyclingListView::scrollTo(float target, bool instant)
{
    target = std::clamp(target, 0.0f, maxOffset());
    // Set before the move starts, so a second press during the tween adds its page to the
    // destination and not to the offset in passing.
    mTarget = target;
    auto& tweens = context().tweens();
    tweens.cancelTarget(&mOffset);
    if (instant || target == mOffset)
        apply(target, false);
    else
        tweens.value(&mOffset, mOffset, target, SCROLL_TIME, [this](float v) { apply(v, false); })
            .ease(Ease::OutCubic);
    refreshControls();
}

void RecyclingListView::scrollToIndex(int index, bool instant)
{
    // With rows of 80 + 8 in a view of 440, record 5 has its centre at 480 and the target is 260.
    // Record 0 gives -180, which scrollTo clamps to 0.
    const float centre = static_cast<float>(index) * rowStride() + rowHeight / 2;
    scrollTo(centre - node().size().y / 2, instant);
}

void RecyclingListView::apply(float offset, bool rebindAll)
{
    mOffset = offset;
    ensurePool();
    const float stride = rowStride();
    const float top = -node().size().y / 2;
    const int first = static_cast<int>(std::floor(offset / stride));
    // Record i always lands in slot i mod pool: scrolling by one row moves one row node from
    // one edge to the other and leaves the others bound as they were.
    const int pool = poolSize();
    for (int k = 0; k < pool; ++k) {
        const int index = first + k;
        const int slot = ((index % pool) + pool) % pool;
        Node* r = mRows[static_cast<std::size_t>(slot)];
        const bool shows = index >= 0 && index < mCount;
        int& shown = mShown[static_cast<std::size_t>(slot)];
        if (!shows) {
            // Forgetting the record makes the slot bind again when the same record comes back.
            shown = -1;
            r->setActive(false);
            continue;
        }
        r->setPosition({0, top + static_cast<float>(index) * stride - offset + rowHeight / 2});
        const bool changed = shown != index || rebindAll;
        shown = index;
        r->setActive(true);
        if (changed && bindRow)
            bindRow(slot, index);
    }
    if (thumb) {
        const float view = node().size().y;
        Node* rail = thumb->parent();
        const float track = rail && rail->size().y > 0 ? rail->size().y : view - 8;
        const float height = contentHeight();
        const float length = height > view ? std::max(40.0f, track * view / height) : track;
        const float max = maxOffset();
        // At the largest offset this comes to track / 2 - length / 2, the thumb's lower end on the
        // track's end. The test of max avoids a division by zero when everything fits.
        const float y = -track / 2 + length / 2 + (max > 0 ? (track - length) * offset / max : 0);
        thumb->setSize({thumb->size().x, length});
        thumb->setPosition({thumb->position().x, y});
        thumb->setActive(max > 0);
    }
}

void RecyclingListView::refreshControls()
{
    using State = UIButton::ButtonState;
    if (upButton)
        upButton->ChangeButtonState(mTarget > 0.5f ? State::Enabled : State::Disabled);
    if (downButton)
        downButton->ChangeButtonState(mTarget < maxOffset() - 0.5f ? State::Enabled : State::Disabled);
}

void RecyclingListView::bindButtons()
{
    // A second call would add the handlers again, and one press would scroll twice.
    if (mBound)
        return;
    mBound = true;
    // A page keeps one row of the old view in sight: 440 - 88 = 352. It is worked out once, here.
    const float page = std::max(rowStride(), node().size().y - rowStride());
    if (upButton)
        upButton->onButtonPressAction.add([this, page] { scrollBy(-page); });
    if (downButton)
        downButton->onButtonPressAction.add([this, page] { scrollBy(page); });
    refreshControls();
}

// The tween's callback holds this object and must not outlive it.
void RecyclingListView::onDestroy() { context().tweens().cancelTarget(&mOffset); }

} // namespace mindi
