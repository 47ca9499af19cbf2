/*
 * Fits a panel to the platform's safe rectangle. refresh compares the current values with the last
 * ones and calls applySafeArea only on a change; that turns the rectangle into fractions of the
 * canvas and then into a size and position within the parent.
 */
#include "framework/SafeArea.h"

#include "engine/AppContext.h"
#include "framework/Theme.h"

namespace mindi {

void SafeArea::awake()
{
    if (!_panel)
        _panel = &node();
    refresh();
}

void SafeArea::refresh()
{
    Rect safe = context().platform().safeArea();
    Vec2 screen{theme::CANVAS_WIDTH, theme::CANVAS_HEIGHT};
    UIOrientation orientation = screen.x >= screen.y ? UIOrientation::Landscape : UIOrientation::portrait;
    bool same = safe.x == _lastSafeArea.x && safe.y == _lastSafeArea.y && safe.w == _lastSafeArea.w &&
                safe.h == _lastSafeArea.h && screen == _lastScreenSize && orientation == _lastOrientation;
    // mApplied forces the first pass even if the values equal the initial ones.
    if (same && mApplied)
        return;
    _lastSafeArea = safe;
    _lastScreenSize = screen;
    _lastOrientation = orientation;
    mApplied = true;
    applySafeArea(safe, screen);
}

void SafeArea::applySafeArea(Rect r, Vec2 screen)
{
    // An axis that does not conform spans the whole screen.
    if (!_conformX) {
        r.x = 0;
        r.w = screen.x;
    }
    if (!_conformY) {
        r.y = 0;
        r.h = screen.y;
    }
    if (screen.x <= 0 || screen.y <= 0)
        return;
    // With a width of 1280, x = 64 and w = 1152 give 0.05 and 0.95.
    anchorMin = {r.x / screen.x, r.y / screen.y};
    anchorMax = {(r.x + r.w) / screen.x, (r.y + r.h) / screen.y};
    // Anchors become a rectangle of the parent (or of the canvas when the parent has no size).
    Node* parent = _panel->parent();
    Rect pr = parent && parent->size().x > 0 ? parent->localRect()
                                             : Rect{-screen.x / 2, -screen.y / 2, screen.x, screen.y};
    Vec2 size{pr.w * (anchorMax.x - anchorMin.x), pr.h * (anchorMax.y - anchorMin.y)};
    Vec2 pivot = _panel->pivot();
    _panel->setSize(size);
    // The position refers to the pivot, hence the added share of the size.
    _panel->setPosition({pr.x + pr.w * anchorMin.x + size.x * pivot.x, pr.y + pr.h * anchorMin.y + size.y * pivot.y});
}

} // namespace mindi
