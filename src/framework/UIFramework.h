// The common face of the styled components (buttons, texts, images, sprites): each takes its
// look from a style asset and can re-apply it on request. At run time a component applies
// its style once when it starts; with Game's modifyUIWhilePlaying switched on it also
// re-applies whenever UpdateUI() is called, which is also done when the component is created.
#pragma once

#include "engine/Node.h"

namespace mindi {

class UIFramework {
public:
    virtual ~UIFramework() = default;
    // Empty here; styled components re-apply their style when UI editing at run time is on.
    virtual void UpdateUI() {}

protected:
    // Whether UpdateUI() should apply the style now.
    static bool styleEditingEnabled();
};

// Minimum size a layout gives a node (a button reports its own here).
class LayoutElement : public Component {
public:
    float minWidth = -1;
    float minHeight = -1;
};

} // namespace mindi
