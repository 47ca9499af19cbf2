// Picks the root canvas's reference height from the device's aspect ratio, so the interface
// keeps its proportions on tall and wide screens. The choice itself is a pure function of
// orientation, aspect and the configured heights. The desktop canvas is always 1280x720 and
// nothing reads the scaler's reference resolution there: on the desktop the component only
// records what it would choose.
#pragma once

#include "engine/Math.h"
#include "engine/Node.h"

#include <functional>

namespace mindi {

enum class UIOrientation { Landscape = 0, portrait = 1 };

struct ReferenceHeights {
    int Eighteen_X_Nine = 720;
    int Sixteen_X_Nine = 720;
    int Sixteen_X_Ten = 800;
    int Four_X_Three = 960;
    int Three_X_Two = 854;
    int Nineteen_X_Nine = 720;
};

// Aspect truncated to two decimals (1.7777 gives 1.77; 1.6 counts as 1.60).
float truncateAspect(float aspect);
// The reference height for a truncated aspect; values outside the table select Sixteen_X_Nine.
// With addSafeArea the height is 200 higher.
int chooseReferenceHeight(UIOrientation orientation, float aspect, const ReferenceHeights& heights, bool addSafeArea);

// The canvas's scaler: the resolution the interface is laid out for.
class CanvasScaler : public Component {
public:
    Vec2 referenceResolution{1280, 720};
};

class UIRootScaler : public Component {
public:
    // The camera, as the size in pixels of what it shows; without one nothing happens.
    std::function<Vec2()> uiCam;
    UIOrientation orientation = UIOrientation::Landscape;
    ReferenceHeights heights;
    CanvasScaler* canvasScaler = nullptr;
    bool addSafeAreaMultiplier = false;

    // The height chosen at the last enable, 0 before.
    int chosenHeight() const { return mChosen; }
    void ChangeUIRootSize();

protected:
    void onEnable() override { ChangeUIRootSize(); }

private:
    int mChosen = 0;
};

} // namespace mindi
