// RulesTextLabel shows one text of the rules table (ui/RulesBook: the long texts of the rules
// and how-to-play windows and the names of the two game modes) on a label and follows the
// language.
#pragma once

#include "engine/Event.h"
#include "engine/Node.h"

#include <string>

namespace mindi {

// A label that shows one text of the rules table and follows every language change while it
// is active.
class RulesTextLabel : public Component {
public:
    explicit RulesTextLabel(std::string textToken = {}) : token(std::move(textToken)) {}
    std::string token;
    void refresh();

protected:
    void onEnable() override;
    void onDisable() override;

private:
    EventToken mLanguageToken = 0;
    bool mSubscribed = false;
};

} // namespace mindi
