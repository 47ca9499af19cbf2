/*
 * Shows one page at a time and keeps the current index in mPage. Enabling the component subscribes
 * to the language change and shows page 0; button presses and language changes then go through
 * showPage too, which rewrites texts, picture and button states from the stored index. Disabling
 * drops the subscription.
 */
#include "ui/intro/RulesPages.h"

#include "config/Game.h"
#include "config/LocalizationTable.h"
#include "engine/AppContext.h"
#include "framework/UIButton.h"
#include "ui/RulesBook.h"

#include <algorithm>

namespace mindi {

// Adds handlers without removing earlier ones, so it must run once per component: bound twice, one
// press would turn two pages.
void RulesPages::bindButtons()
{
    if (previousButton)
        previousButton->onButtonPressAction.add([this] { showPage(mPage - 1); });
    if (nextButton)
        nextButton->onButtonPressAction.add([this] { showPage(mPage + 1); });
}

void RulesPages::showPage(int index)
{
    if (pages.empty())
        return;
    // With 10 pages the index is held to 0..9, so asking for -1 shows page 0. The empty check
    // above has to come first, as clamp needs an upper bound that is not below the lower one.
    mPage = std::clamp(index, 0, static_cast<int>(pages.size()) - 1);
    const RulesPage& p = pages[static_cast<std::size_t>(mPage)];
    const RulesBook& texts = RulesBook::current();
    if (heading)
        heading->setText(p.headingKey ? Game::GetLocTxt(*p.headingKey) : texts.text(p.heading));
    if (body)
        body->setText(texts.text(p.body));
    showPicture(p);
    if (caption) {
        caption->node().setActive(!p.caption.empty());
        if (!p.caption.empty())
            caption->setText(texts.text(p.caption));
    }
    if (pageLabel)
        pageLabel->setText(std::to_string(mPage + 1) + " / " + std::to_string(pages.size()));
    using State = UIButton::ButtonState;
    if (previousButton)
        previousButton->ChangeButtonState(mPage > 0 ? State::Enabled : State::Disabled);
    if (nextButton)
        nextButton->ChangeButtonState(mPage + 1 < static_cast<int>(pages.size()) ? State::Enabled : State::Disabled);
}

void RulesPages::showPicture(const RulesPage& p)
{
    // The body's full room is read once, before the first change below. Reading it again after a
    // picture page would take the reduced room for the full one.
    if (body && !mBodyRoomKnown) {
        mBodyPosition = body->node().position();
        mBodySize = body->node().size();
        mBodyRoomKnown = true;
    }
    const bool withPicture = p.picture && pictureStage;
    if (body) {
        body->node().setPosition(withPicture ? bodyPositionWithPicture : mBodyPosition);
        body->node().setSize(withPicture ? bodySizeWithPicture : mBodySize);
    }
    if (!pictureStage)
        return;
    for (const auto& child : pictureStage->children())
        child->destroy();
    pictureStage->setActive(withPicture);
    if (withPicture)
        p.picture(*pictureStage);
}

void RulesPages::onEnable()
{
    ContextScope scope(context());
    if (!mSubscribed) {
        mLanguageToken = LocalizationTable::Init().LanguageChanged.add([this] { showPage(mPage); });
        mSubscribed = true;
    }
    showPage(0);
}

void RulesPages::onDisable()
{
    if (!mSubscribed)
        return;
    ContextScope scope(context());
    if (LocalizationTable* table = LocalizationTable::instance())
        table->LanguageChanged.remove(mLanguageToken);
    mSubscribed = false;
}

} // namespace mindi
