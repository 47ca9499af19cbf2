// The scrolling body of the rules and how-to-play windows: headings, paragraphs and card
// pictures from the rules book (RulesBook.h), laid out top to bottom in a ScrollView. The
// labels wrap at the panel's width; their heights come from an estimate of the wrapped line
// count (the renderer lays the text out only when it draws), erring on the tall side. The
// body is laid out again whenever the panel is shown and whenever the language changes.
#pragma once

#include "engine/Event.h"
#include "engine/Node.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mindi {

class ScrollView;

struct RulesBlock {
    enum class Kind { Heading, Paragraph, Picture };
    Kind kind = Kind::Paragraph;
    std::string token; // the text, or a picture's caption
    std::function<void(Node& stage)> picture;
    float pictureHeight = 0;

    static RulesBlock heading(std::string token) { return {Kind::Heading, std::move(token), {}, 0}; }
    static RulesBlock paragraph(std::string token) { return {Kind::Paragraph, std::move(token), {}, 0}; }
    static RulesBlock illustration(std::string captionToken, float height, std::function<void(Node& stage)> build)
    {
        return {Kind::Picture, std::move(captionToken), std::move(build), height};
    }
};

// Lines the text takes when wrapped at `width` pixels in the house font at `fontSize`,
// breaking at blanks as the renderer does; never fewer than the renderer's count for the
// texts of this game.
int estimateWrappedLines(std::string_view text, float fontSize, float width, bool bold = false);

class RulesPanel : public Component {
public:
    static constexpr float HEADING_SIZE = 26;
    static constexpr float BODY_SIZE = 21;
    static constexpr float CAPTION_SIZE = 18;
    static constexpr float LINE_SPACING = 1.2f;

    std::vector<RulesBlock> blocks;
    ScrollView* scroll = nullptr;
    float width = 800;

    // Builds the body anew in the current language and scrolls to its top.
    void rebuild();
    float laidOutHeight() const { return mHeight; }

protected:
    void onEnable() override;
    void onDisable() override;

private:
    float mHeight = 0;
    EventToken mLanguageToken = 0;
    bool mSubscribed = false;
};

} // namespace mindi
