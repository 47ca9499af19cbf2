/*
 * Shows a backdrop with the logo, then hands over to the intro scene. buildBootScene creates the
 * nodes and adds the component; its awake settles the log and its start schedules the load.
 */
#include "ui/intro/UIBootScene.h"

#include "config/Game.h"
#include "engine/AppContext.h"
#include "engine/Log.h"
#include "framework/Theme.h"
#include "framework/Widgets.h"

namespace mindi {

void UIBootScene::awake()
{
    if (!mKeepEngineLog)
        Log::setEnabled(false);
}

void UIBootScene::start()
{
    // Owned by the scene's root, which the load replaces: the call cannot outlive the scene.
    AppContext& ctx = context();
    // loadDelay is read here, so changing it later does not move the pending load.
    ctx.scheduler().after(this, loadDelay,
                          [&ctx] { ctx.scenes().loadScene(Game::INTROSCENENAME, LoadSceneMode::Single); });
}

void buildBootScene(Node& root, bool keepEngineLog)
{
    using namespace theme;
    Node& canvas = widgets::box(root, "Canvas", {CANVAS_WIDTH / 2, CANVAS_HEIGHT / 2}, {CANVAS_WIDTH, CANVAS_HEIGHT});
    Node& bg = widgets::box(canvas, "Background", {0, 0}, {CANVAS_WIDTH, CANVAS_HEIGHT});
    // When the picture cannot be resolved, a felt-coloured fill takes its place. The picture is
    // stretched to cover the whole canvas.
    if (root.context().assets().resolve("svg/ui/menu_bg.svg"))
        bg.add<Sprite>("svg/ui/menu_bg.svg").setPreserveAspect(false);
    else
        widgets::fill(bg, FELT, FELT_DARK, 0);
    Node& logo = widgets::box(canvas, "Logo", {0, -40}, {540, 198});
    logo.add<Sprite>("svg/ui/logo.svg");
    root.addChild("UIBootScene").add<UIBootScene>(1.0, keepEngineLog);
}

} // namespace mindi
