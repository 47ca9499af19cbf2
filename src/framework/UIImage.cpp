/*
 * Puts a style entry's picture and tint on the node's graphic, which awake() looks up unless it
 * was set beforehand. Both classes do nothing without a style, an entry or a graphic, and log the
 * missing style.
 */
#include "framework/UIImage.h"

#include "config/Game.h"

namespace mindi {

void UIImage::awake()
{
    if (!sprite)
        sprite = node().get<Graphic>();
    UpdateUI();
}

void UIImage::UpdateUI()
{
    if (styleEditingEnabled())
        UpdateGraphic();
}

void UIImage::UpdateGraphic()
{
    if (!style) {
        Game::Log("Style asset is not assigned to " + node().name(), LogType::Warning);
        return;
    }
    const ImageStyleEntry* entry = style->currentStyle();
    if (!entry || !sprite)
        return;
    // Only a Sprite can take a picture, and an entry that names none leaves the present one in
    // place.
    if (!overrideSprite)
        if (auto s = dynamic_cast<Sprite*>(sprite); s && !entry->sprite.empty())
            s->setImage(entry->sprite);
    // A shape is tinted through its fill, other graphics through their colour.
    if (auto shape = dynamic_cast<Shape*>(sprite))
        shape->setFill(entry->normalColor);
    else
        sprite->setColor(entry->normalColor);
}

void UISpriteRenderer::awake()
{
    if (!sprite)
        sprite = node().get<Sprite>();
    UpdateUI();
}

void UISpriteRenderer::UpdateUI()
{
    if (styleEditingEnabled())
        UpdateGraphic();
}

void UISpriteRenderer::UpdateGraphic()
{
    if (!style) {
        Game::Log("Style asset is not assigned to " + node().name(), LogType::Error);
        return;
    }
    const ImageStyleEntry* entry = style->currentStyle();
    if (!entry || !sprite)
        return;
    if (!overrideSprite && !entry->sprite.empty())
        sprite->setImage(entry->sprite);
    sprite->setColor(entry->normalColor);
}

} // namespace mindi
