// The body of the menu's rules and how-to-play windows, as a book of pages: each page is a
// heading, a paragraph and an optional card picture with its caption from the rules table,
// turned with a previous and a next button, with "2 / 10" between them. A page with a picture
// gives the upper part of the body's room to the paragraph and the lower part to the picture. The book opens at its
// first page whenever its window is shown and re-reads its texts when the language changes.
#pragma once

#include "config/LKeys.h"
#include "engine/Drawables.h"
#include "engine/Event.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mindi {

class UIButton;

struct RulesPage {
    std::string heading;                      // token of the rules table
    std::string body;                         // token of the rules table
    std::string caption;                      // token of the rules table; empty for none
    std::optional<LKeys> headingKey;          // a message key instead of a heading token
    std::function<void(Node& stage)> picture; // the card picture the caption describes
};

class RulesPages : public Component {
public:
    std::vector<RulesPage> pages;
    Label* heading = nullptr;
    Label* body = nullptr;
    Label* caption = nullptr;
    Node* pictureStage = nullptr;
    // The paragraph's room on a page with a picture.
    Vec2 bodyPositionWithPicture{0, -62};
    Vec2 bodySizeWithPicture{900, 156};
    Label* pageLabel = nullptr;
    UIButton* previousButton = nullptr;
    UIButton* nextButton = nullptr;

    int page() const { return mPage; }
    void showPage(int index);
    void bindButtons();

protected:
    void onEnable() override;
    void onDisable() override;

private:
    void showPicture(const RulesPage& p);

    int mPage = 0;
    bool mBodyRoomKnown = false;
    Vec2 mBodyPosition, mBodySize;
    EventToken mLanguageToken = 0;
    bool mSubscribed = false;
};

} // namespace mindi
