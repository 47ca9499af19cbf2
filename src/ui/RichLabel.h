// A label that takes text with the rich-text tags the game writes (<color="white">...</color>,
// <color=#ffcc00>, <b>, <i>, <size=..>) and shows it without them: the engine's labels draw one
// colour in one weight, so the first colour tag colours the whole label and a <b> makes it
// bold. The text as written, tags included, stays readable through text().
#pragma once

#include "engine/Drawables.h"
#include "engine/Math.h"
#include "engine/Node.h"

#include <optional>
#include <string>
#include <string_view>

namespace mindi {

class RichLabel : public Component {
public:
    Label* label = nullptr;

    void setText(std::string richText);
    const std::string& text() const { return mText; }

    // The text with every known tag taken out; anything else between < and > is kept.
    static std::string stripTags(std::string_view richText);
    // The colour of the first colour tag: a name ("white", "red", ...) or #rrggbb(aa).
    static std::optional<Color> firstColor(std::string_view richText);
    static bool hasBold(std::string_view richText);

protected:
    void awake() override;

private:
    std::string mText;
};

} // namespace mindi
