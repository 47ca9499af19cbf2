// A scene that shows the interface kit at work: a menu screen with styled buttons for each
// kind of dialog, a window, a toast, a disabled button and six language buttons that re-text
// every localised label, plus a status line with the last dialog result. Every interactive
// node has a stable name so scripts can drive it by path ("DemoScene/Canvas/DemoScreen/TwoButton").
#pragma once

namespace mindi {

class Node;

// Builds the scene under `root` (the scene's root node).
void buildDemoScene(Node& root);

} // namespace mindi
