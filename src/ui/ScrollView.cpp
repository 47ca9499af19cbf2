/*
 * Moves a content node inside a viewport and keeps a thumb and two buttons in step with it. Each
 * move goes through scrollTo, which sets mTarget at once, while mOffset follows through apply,
 * directly or by a tween. The content height must be set first, as the range is zero until then.
 */
#include "ui/ScrollView.h"

#include "engine/AppContext.h"
#include "framework/UIButton.h"

#include <algorithm>

namespace mindi {

float ScrollView::maxOffset() const { return std::max(0.0f, mContentHeight - node().size().y); }

void ScrollView::setContentHeight(float height)
{
    mContentHeight = std::max(0.0f, height);
    // The old target is pulled into the new range, and the thumb and buttons are refreshed even if
    // it did not change.
    scrollTo(std::min(mTarget, maxOffset()), true);
}

void ScrollView::scrollTo(float target, bool instant)
{
    target = std::clamp(target, 0.0f, maxOffset());
    mTarget = target;
    auto& tweens = context().tweens();
    // A running tween would go on writing mOffset against the new move. As scrollBy adds to
    // mTarget, quick presses still add up.
    tweens.cancelTarget(&mOffset);
    if (instant || target == mOffset) {
        apply(target);
    } else {
        tweens.value(&mOffset, mOffset, target, SCROLL_TIME, [this](float v) { apply(v); }).ease(Ease::OutCubic);
    }
    refreshControls();
}

void ScrollView::apply(float offset)
{
    mOffset = offset;
    if (content) {
        // The content is laid out from its top edge at y = 0.
        const float top = -node().size().y / 2;
        content->setPosition({content->position().x, top - offset});
    }
    if (thumb) {
        const float view = node().size().y;
        Node* rail = thumb->parent();
        const float track = rail && rail->size().y > 0 ? rail->size().y : view - 8;
        // With a view of 400, content of 1000 and a track of 392, the thumb is 156.8 long and
        // travels 235.2; offset 300 of 600 puts it at y = 0.
        const float length = mContentHeight > view ? std::max(40.0f, track * view / mContentHeight) : track;
        const float travel = track - length;
        const float max = maxOffset();
        const float y = -track / 2 + length / 2 + (max > 0 ? travel * offset / max : 0);
        thumb->setSize({thumb->size().x, length});
        thumb->setPosition({thumb->position().x, y});
        thumb->setActive(max > 0);
    }
}

void ScrollView::refreshControls()
{
    using State = UIButton::ButtonState;
    // The target decides, not the moving offset, so a button changes as the move starts. Half a
    // pixel of tolerance absorbs rounding.
    if (upButton)
        upButton->ChangeButtonState(mTarget > 0.5f ? State::Enabled : State::Disabled);
    if (downButton)
        downButton->ChangeButtonState(mTarget < maxOffset() - 0.5f ? State::Enabled : State::Disabled);
}

void ScrollView::bindButtons()
{
    if (mBound)
        return;
    // Buttons have to be assigned before the first call, since later calls return early.
    mBound = true;
    if (upButton)
        upButton->onButtonPressAction.add([this] { scrollBy(-step); });
    if (downButton)
        downButton->onButtonPressAction.add([this] { scrollBy(step); });
    refreshControls();
}

// The tween's callback holds this component, so it must not outlive it.
void ScrollView::onDestroy() { context().tweens().cancelTarget(&mOffset); }

} // namespace mindi
