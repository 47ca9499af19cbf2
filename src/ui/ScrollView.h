// A clipped viewport over a taller content node, moved by an up and a down button (and by
// code). The content's top starts at the viewport's top; scrolling moves it up to the point
// where its bottom meets the viewport's bottom. The buttons are disabled at their ends and a
// thin thumb on the right shows where the view is.
#pragma once

#include "engine/Node.h"
#include "engine/Tween.h"

namespace mindi {

class UIButton;

class ScrollView : public Component {
public:
    static constexpr double SCROLL_TIME = 0.25;

    Node* content = nullptr; // child of the viewport node
    UIButton* upButton = nullptr;
    UIButton* downButton = nullptr;
    Node* thumb = nullptr; // optional; moves along the viewport's right edge
    float step = 180;      // pixels per button press

    // The content's height; keeps the offset in range.
    void setContentHeight(float height);
    float contentHeight() const { return mContentHeight; }
    float maxOffset() const;
    float offset() const { return mOffset; }
    // Moves the view; animated unless `instant`.
    void scrollTo(float offset, bool instant = false);
    void scrollBy(float delta) { scrollTo(mTarget + delta); }
    void bindButtons();

protected:
    void onDestroy() override;

private:
    void apply(float offset);
    void refreshControls();

    float mContentHeight = 0;
    float mOffset = 0;
    float mTarget = 0;
    bool mBound = false;
};

} // namespace mindi
