/*
 * Puts the rules text of its token on the Label of the same node. Enabling subscribes refresh to
 * the language change and runs it once, so a change missed while disabled is caught up; disabling
 * removes the subscription, and mSubscribed keeps the two paired.
 */
#include "ui/intro/RulesText.h"

#include "config/LocalizationTable.h"
#include "engine/AppContext.h"
#include "engine/Drawables.h"
#include "ui/RulesBook.h"

namespace mindi {

void RulesTextLabel::refresh()
{
    if (Label* l = node().get<Label>())
        l->setText(RulesBook::current().text(token));
}

void RulesTextLabel::onEnable()
{
    ContextScope scope(context());
    if (!mSubscribed) {
        mLanguageToken = LocalizationTable::Init().LanguageChanged.add([this] { refresh(); });
        mSubscribed = true;
    }
    refresh();
}

void RulesTextLabel::onDisable()
{
    if (!mSubscribed)
        return;
    ContextScope scope(context());
    if (LocalizationTable* table = LocalizationTable::instance())
        table->LanguageChanged.remove(mLanguageToken);
    mSubscribed = false;
}

} // namespace mindi
