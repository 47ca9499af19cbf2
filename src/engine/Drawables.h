// Components the renderer draws: images (SVG or PNG assets), texts and simple shapes. They
// hold data only; any back end (SDL, a test) reads them.
#pragma once

#include "engine/Math.h"
#include "engine/Node.h"

#include <string>

namespace mindi {

// Says how a Sprite's fill amount is applied; a Sprite starts with None and an amount of 1.
enum class FillMode { None, Horizontal, Radial360 };
enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };

// Shared by everything that can stop a tap from reaching what lies below it.
class Graphic : public Component {
public:
    bool raycastTarget() const { return mRaycastTarget; }
    void setRaycastTarget(bool on) { mRaycastTarget = on; }
    Color color() const { return mColor; }
    void setColor(Color c)
    {
        // An unchanged colour returns early, so code may set it every frame without marking the
        // node dirty each time.
        if (c == mColor)
            return;
        mColor = c;
        node().markDirty();
    }

protected:
    Color mColor = Color::white();
    // Off by default: a graphic has to be made a target before it can stop taps.
    bool mRaycastTarget = false;
};

// Keeps the path of its image, not the pixels, so a new image costs only a string and a dirty mark
// here. setImage() and setFillAmount() ignore a value equal to the present one; setFillMode()
// marks the node dirty on every call.
class Sprite final : public Graphic {
public:
    Sprite() = default;
    explicit Sprite(std::string image) : mImage(std::move(image)) {}

    const std::string& image() const { return mImage; }
    void setImage(std::string path)
    {
        if (path == mImage)
            return;
        mImage = std::move(path);
        node().markDirty();
    }
    FillMode fillMode() const { return mFillMode; }
    void setFillMode(FillMode m)
    {
        mFillMode = m;
        node().markDirty();
    }
    float fillAmount() const { return mFillAmount; }
    void setFillAmount(float f)
    {
        // Exact comparison, so even the smallest step marks the node dirty. The value is stored as
        // given, without clamping to 0..1.
        if (f == mFillAmount)
            return;
        mFillAmount = f;
        node().markDirty();
    }
    bool fillClockwise() const { return mClockwise; }
    void setFillClockwise(bool c) { mClockwise = c; }
    bool preserveAspect() const { return mPreserveAspect; }
    void setPreserveAspect(bool p) { mPreserveAspect = p; }
    // Taps count only where the image's alpha reaches this (0 = anywhere in the rectangle).
    float alphaHitThreshold() const { return mAlphaHit; }
    // Concerns taps and not the picture, so the node is not marked dirty.
    void setAlphaHitThreshold(float t) { mAlphaHit = t; }

private:
    std::string mImage;
    FillMode mFillMode = FillMode::None;
    float mFillAmount = 1;
    bool mClockwise = true;
    bool mPreserveAspect = true;
    float mAlphaHit = 0;
};

// Text with its layout wishes. Wrapping and shrinking are only flags here; the text and font size
// stay as set, and fontSize() does not report a shrunken size. setText() and setFontSize() skip
// equal values, while the other setters mark the node dirty every time, so call those on a change
// rather than every frame.
class Label final : public Graphic {
public:
    Label() = default;
    explicit Label(std::string text, float size = 28) : mText(std::move(text)), mFontSize(size) {}

    const std::string& text() const { return mText; }
    void setText(std::string t)
    {
        // Lets a counter or timer write its text every frame and mark the node dirty only when the
        // string differs.
        if (t == mText)
            return;
        mText = std::move(t);
        node().markDirty();
    }
    float fontSize() const { return mFontSize; }
    void setFontSize(float s)
    {
        if (s == mFontSize)
            return;
        mFontSize = s;
        node().markDirty();
    }
    bool bold() const { return mBold; }
    void setBold(bool b)
    {
        mBold = b;
        node().markDirty();
    }
    const std::string& font() const { return mFont; }
    void setFont(std::string f)
    {
        mFont = std::move(f);
        node().markDirty();
    }
    HAlign hAlign() const { return mHAlign; }
    VAlign vAlign() const { return mVAlign; }
    // Sets both axes: leaving out v puts the vertical alignment back to Middle, whatever it was
    // before.
    void setAlign(HAlign h, VAlign v = VAlign::Middle)
    {
        mHAlign = h;
        mVAlign = v;
        node().markDirty();
    }
    // Wraps at the node's width when set.
    bool wrap() const { return mWrap; }
    void setWrap(bool w)
    {
        mWrap = w;
        node().markDirty();
    }
    // Shrinks the font until the text fits the node's rectangle.
    bool autoShrink() const { return mAutoShrink; }
    void setAutoShrink(bool s)
    {
        mAutoShrink = s;
        node().markDirty();
    }
    Color outline() const { return mOutline; }
    void setOutline(Color c)
    {
        mOutline = c;
        node().markDirty();
    }

private:
    std::string mText;
    float mFontSize = 28;
    bool mBold = false;
    std::string mFont;
    HAlign mHAlign = HAlign::Center;
    VAlign mVAlign = VAlign::Middle;
    bool mWrap = false;
    bool mAutoShrink = false;
    // All components start at zero; setOutline() gives the outline its colour.
    Color mOutline{0, 0, 0, 0};
};

enum class ShapeKind { RoundedRect, Ellipse, Ring };

// Flat or vertically graded shape with optional border: panels, buttons, badges, shadows.
class Shape final : public Graphic {
public:
    Shape() = default;
    // Both colours have to be set for a flat fill, since mColor2 would otherwise stay white and
    // make a gradient from fill to white.
    Shape(ShapeKind k, Color fill, float radius = 0) : mKind(k), mRadius(radius)
    {
        mColor = fill;
        mColor2 = fill;
    }

    ShapeKind kind() const { return mKind; }
    void setKind(ShapeKind k)
    {
        mKind = k;
        node().markDirty();
    }
    float radius() const { return mRadius; }
    void setRadius(float r)
    {
        mRadius = r;
        node().markDirty();
    }
    // Bottom colour of a vertical gradient (equal to color() for a flat fill).
    Color color2() const { return mColor2; }
    // The top colour is the inherited mColor. setColor() therefore changes only the top of the
    // shape and leaves the bottom as it was; use setFill() to recolour the whole of a flat shape.
    void setGradient(Color top, Color bottom)
    {
        mColor = top;
        mColor2 = bottom;
        node().markDirty();
    }
    void setFill(Color c) { setGradient(c, c); }
    Color borderColor() const { return mBorder; }
    float borderWidth() const { return mBorderWidth; }
    // Colour and width go together, so a border is changed with one call and one dirty mark. It
    // starts with width 0.
    void setBorder(Color c, float width)
    {
        mBorder = c;
        mBorderWidth = width;
        node().markDirty();
    }
    float thickness() const { return mThickness; } // rings
    void setThickness(float t)
    {
        mThickness = t;
        node().markDirty();
    }

private:
    ShapeKind mKind = ShapeKind::RoundedRect;
    float mRadius = 0;
    Color mColor2 = Color::white();
    Color mBorder{0, 0, 0, 0};
    float mBorderWidth = 0;
    // Kept for each kind of shape, though only rings use it, so setKind() can switch to Ring
    // without setting it first.
    float mThickness = 6;
};

} // namespace mindi
