/*
 * Reduces the size the camera shows to an aspect in whole hundredths, looks that number up in a
 * table for the orientation, and writes the resulting height into the canvas scaler. Comparing
 * integers instead of floats is what makes the exact matches dependable.
 */
#include "framework/UIRootScaler.h"

#include "config/Game.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>

namespace mindi {

namespace {

// Hundredths of a truncated aspect; the small bias keeps 0.47f (0.46999...) at 47.
int hundredths(float aspect) { return static_cast<int>(std::floor(static_cast<double>(aspect) * 100.0 + 1e-4)); }

bool oneOf(int v, std::initializer_list<int> values)
{
    return std::find(values.begin(), values.end(), v) != values.end();
}

// All four values go through varargs as doubles, so the format may hold only floating-point
// conversions, four at most. Longer output is cut to the buffer.
std::string format(const char* fmt, double a, double b, double c, double d)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, fmt, a, b, c, d);
    return buf;
}

} // namespace

float truncateAspect(float aspect) { return static_cast<float>(hundredths(aspect) / 100.0); }

int chooseReferenceHeight(UIOrientation orientation, float aspect, const ReferenceHeights& h, bool addSafeArea)
{
    int a = hundredths(aspect);
    int height = h.Sixteen_X_Nine;
    if (orientation == UIOrientation::Landscape) {
        if (oneOf(a, {200, 208}))
            height = h.Eighteen_X_Nine;
        else if (a == 133)
            height = h.Four_X_Three;
        else if (a == 81)
            height = h.Three_X_Two;
        else if (a == 160)
            height = h.Sixteen_X_Ten;
    } else {
        // A portrait screen of 1080 by 2340 has an aspect of 0.4615, which becomes 46 and selects
        // Nineteen_X_Nine. Neighbouring numbers do not match: 51 keeps the Sixteen_X_Nine height
        // set at the start.
        if (oneOf(a, {47, 48, 49, 50, 52}))
            height = h.Eighteen_X_Nine;
        else if (a == 46)
            height = h.Nineteen_X_Nine;
        else if (oneOf(a, {74, 75}))
            height = h.Four_X_Three;
        else if (a == 66)
            height = h.Three_X_Two;
        else if (oneOf(a, {62, 63}))
            height = h.Sixteen_X_Ten;
    }
    return addSafeArea ? height + 200 : height;
}

void UIRootScaler::ChangeUIRootSize()
{
    if (!uiCam)
        return;
    Vec2 screen = uiCam();
    // Guards the division below; the height chosen earlier stays in force.
    if (screen.y <= 0)
        return;
    float aspect = screen.x / screen.y;
    float truncated = truncateAspect(aspect);
    Game::Log(format(" later cam.aspect : %g aspect %.2f width %g height %g", aspect, truncated, screen.x, screen.y));
    mChosen = chooseReferenceHeight(orientation, truncated, heights, addSafeAreaMultiplier);
    if (!canvasScaler)
        canvasScaler = node().get<CanvasScaler>();
    Game::Log("ChangeUIRootSize ratio " + std::to_string(truncated) + " size " + std::to_string(mChosen) +
              " orientation " + (orientation == UIOrientation::Landscape ? "Landscape" : "portrait"));
    // Only the height is replaced, and the width keeps whatever the scaler already had.
    if (canvasScaler)
        canvasScaler->referenceResolution = {canvasScaler->referenceResolution.x, static_cast<float>(mChosen)};
}

} // namespace mindi
