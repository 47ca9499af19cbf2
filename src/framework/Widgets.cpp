/*
 * Builds nodes, adds their shapes and labels and returns references to what was made. The builders
 * other than fill start from box, which centres the pivot, so a child at (0, 0) sits in the middle
 * of its parent. fill puts a gradient shape on a node, and panel, button and backdrop combine the
 * two. button also asks the style registry for its height.
 */
#include "framework/Widgets.h"

#include "framework/DialogBox.h"
#include "framework/UIButton.h"
#include "framework/UIRootScaler.h"
#include "framework/UIStyle.h"

namespace mindi::widgets {

Node& box(Node& parent, std::string name, Vec2 pos, Vec2 size)
{
    Node& n = parent.addChild(std::move(name));
    n.setPivot({0.5f, 0.5f});
    n.setSize(size);
    n.setPosition(pos);
    return n;
}

Shape& fill(Node& n, Color top, Color bottom, float radius, Color border, float borderWidth)
{
    Shape& s = n.add<Shape>(ShapeKind::RoundedRect, top, radius);
    s.setGradient(top, bottom);
    if (borderWidth > 0)
        s.setBorder(border, borderWidth);
    return s;
}

Node& panel(Node& parent, std::string name, Vec2 pos, Vec2 size, Color top, Color bottom, float radius)
{
    // The returned outer node has no shape of its own; moving it carries both shadows and the card
    // along.
    Node& p = box(parent, std::move(name), pos, size);
    // Two offset layers read as one soft shadow.
    Node& wide = box(p, "ShadowWide", {0, theme::SHADOW_OFFSET * 1.6f}, {size.x + 12, size.y + 10});
    fill(wide, theme::SHADOW.withAlpha(0.16f), theme::SHADOW.withAlpha(0.16f), radius + 6);
    Node& shadow = box(p, "Shadow", {0, theme::SHADOW_OFFSET}, size);
    fill(shadow, theme::SHADOW, theme::SHADOW, radius);
    Node& card = box(p, "Card", {0, 0}, size);
    fill(card, top, bottom, radius, theme::shade(top, 0.35f), theme::PANEL_BORDER);
    return p;
}

Label& label(Node& parent, std::string name, std::string text, Vec2 pos, Vec2 size, float fontSize, Color color,
             bool bold, HAlign align)
{
    Node& n = box(parent, std::move(name), pos, size);
    Label& l = n.add<Label>(std::move(text), fontSize);
    l.setFont(theme::FONT);
    l.setColor(color);
    l.setBold(bold);
    l.setAlign(align, VAlign::Middle);
    return l;
}

UIButton& button(Node& parent, std::string name, std::string caption, const std::string& styleName, Vec2 pos,
                 float width, float height)
{
    auto style = StyleRegistry::current().button(styleName);
    // A style entry's height wins over the argument, which counts only when the style or its entry
    // for the current skin is missing.
    if (style)
        if (const ButtonStyleEntry* e = style->currentStyle())
            height = static_cast<float>(e->buttonHeight);
    Node& b = box(parent, std::move(name), pos, {width, height});
    // The node's own shape is the dark lip; the face sits on it.
    fill(b, theme::FELT_DEEP, theme::FELT_DEEP, theme::BUTTON_RADIUS);
    // The face is shorter by BUTTON_EDGE and raised by half of it, so the top edges meet and the
    // whole difference shows as the lip below. With an edge of 6 and a height of 72, it would be
    // 66 high and reach from -36 to 30.
    Node& face = box(b, "Face", {0, -theme::BUTTON_EDGE / 2}, {width, height - theme::BUTTON_EDGE});
    face.setTag("NonButtonChild");
    fill(face, theme::GOLD, theme::GOLD_DARK, theme::BUTTON_RADIUS);
    Label& text = label(b, "Label", std::move(caption), {0, -theme::BUTTON_EDGE / 2},
                        {width - 28, height - theme::BUTTON_EDGE - 8}, theme::BUTTON_SIZE, theme::INK, true);
    text.setAutoShrink(true);
    UIButton& button = b.add<UIButton>(style);
    button.UpdateGraphic();
    return button;
}

Node& sceneCanvas(Node& sceneRoot)
{
    using theme::CANVAS_HEIGHT;
    using theme::CANVAS_WIDTH;
    // Half the canvas size as position puts the canvas's top left corner on the root's origin:
    // (640, 360) for 1280x720.
    Node& canvas = box(sceneRoot, "Canvas", {CANVAS_WIDTH / 2, CANVAS_HEIGHT / 2}, {CANVAS_WIDTH, CANVAS_HEIGHT});
    canvas.add<CanvasScaler>();
    auto& scaler = canvas.add<UIRootScaler>();
    scaler.uiCam = [] { return Vec2{CANVAS_WIDTH, CANVAS_HEIGHT}; };
    scaler.ChangeUIRootSize();
    return canvas;
}

Node& dialogLayer(Node& canvas)
{
    using theme::CANVAS_HEIGHT;
    using theme::CANVAS_WIDTH;
    Node& dialogs = box(canvas, "DialogBox", {0, 0}, {CANVAS_WIDTH, CANVAS_HEIGHT});
    dialogs.add<DialogBox>();
    return dialogs;
}

Node& backdrop(Node& parent, std::string name, Color color)
{
    // Covers the canvas only when the parent is itself centred on it, since the position is
    // relative to the parent.
    Node& n = box(parent, std::move(name), {0, 0}, {theme::CANVAS_WIDTH, theme::CANVAS_HEIGHT});
    Shape& s = fill(n, color, color, 0);
    s.setRaycastTarget(true);
    return n;
}

} // namespace mindi::widgets
