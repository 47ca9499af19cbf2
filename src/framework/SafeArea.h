// Keeps a panel inside the device's safe area (away from notches and rounded corners). On
// each frame it compares the safe area, screen size and orientation with what it last saw
// and, on a change, fits the panel's rectangle to the safe rectangle within its parent.
// Every node has a rectangle here, so the "no rectangle" failure cannot arise.
#pragma once

#include "engine/Math.h"
#include "engine/Node.h"
#include "framework/UIRootScaler.h"

namespace mindi {

class SafeArea : public Component {
public:
    Node* _panel = nullptr;
    Rect _lastSafeArea{0, 0, 0, 0};
    Vec2 _lastScreenSize{0, 0};
    UIOrientation _lastOrientation = UIOrientation::Landscape;
    bool _conformX = true;
    bool _conformY = true;

    // The panel's anchors as fractions of the screen (y down), from the last refresh.
    Vec2 anchorMin{0, 0};
    Vec2 anchorMax{1, 1};

    void refresh();

protected:
    void awake() override;
    void update(double) override { refresh(); }

private:
    void applySafeArea(Rect r, Vec2 screen);
    bool mApplied = false;
};

} // namespace mindi
