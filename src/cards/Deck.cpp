/*
 * Holds the deck as a list of card codes and turns them into card nodes. createDeck fills the
 * list, updateDeck puts it in the dealt order, and getCard builds a node for the code at
 * mDeckTopPtr and moves the pointer on; dealt codes stay in the list. setCardValues gives a node
 * its identity, artwork and name, and getCardFromName uses it to overwrite a card just drawn. The
 * order must be set before dealing, as updateDeck does not rewind the pointer.
 */
#include "cards/Deck.h"

#include "engine/Drawables.h"
#include "engine/Log.h"

#include <cassert>

namespace mindi {

std::vector<std::string> freshDeckCodes(int numDecks)
{
    std::vector<std::string> codes;
    codes.reserve(static_cast<std::size_t>(numDecks) * 52);
    for (int d = 0; d < numDecks; ++d)
        for (const char* suit : DECK_SUIT_LETTERS)
            for (const char* face : DECK_FACE_CODES)
                codes.push_back(std::string(face) + "," + suit + ", " + std::to_string(d));
    return codes;
}

// order[j] is the old index of the card that goes to place j: {a, b, c} with {2, 0, 1} becomes {c,
// a, b}. The result is as long as order, and repeated indices are not checked, so the caller must
// pass a full permutation to keep every card once.
Result<void> reorderDeck(std::vector<std::string>& list, const std::vector<int>& order)
{
    // Built aside, so a bad entry returns an error and leaves list as it was.
    std::vector<std::string> next;
    next.reserve(order.size());
    for (std::size_t j = 0; j < order.size(); ++j) {
        int from = order[j];
        if (from < 0 || static_cast<std::size_t>(from) >= list.size())
            return Error{"deck order: entry " + std::to_string(j) + " is " + std::to_string(from) +
                         ", outside the deck of " + std::to_string(list.size()) + " cards"};
        next.push_back(list[from]);
    }
    list = std::move(next);
    return {};
}

Deck::Deck()
{
    mCardTemplates.push_back(&buildCardObject);
    for (std::size_t i = 0; i < mA2KSprite.size(); ++i) {
        // Entry 0 is the ace, and from there entry i holds face i + 1: entry 1 is Two, entry 12
        // King. rankGlyphIndex must follow the same layout.
        FaceCards face = i == 0 ? FaceCards::Ace : static_cast<FaceCards>(i + 1);
        mA2KSprite[i] = CardArt::rankGlyph(face);
    }
}

void Deck::start()
{
    // A list that is already filled, perhaps reordered, is kept.
    if (mDeck.empty())
        createDeck();
}

void Deck::createDeck()
{
    mDeck.clear();
    mDeckTopPtr = 0;
    for (int d = 0; d < NUM_OF_DECK; ++d)
        for (const auto& suit : mCardSymbols)
            for (const auto& face : mCardFaceValues)
                mDeck.push_back(face + "," + suit + ", " + std::to_string(d));
}

Result<void> Deck::updateDeck(const std::vector<int>& inList) { return reorderDeck(mDeck, inList); }

Node& Deck::instantiate(Node* parent)
{
    assert(!mCardTemplates.empty());
    // A theme number outside the list falls back to the first template, the default one.
    std::size_t theme = CARD_THEME >= 0 && static_cast<std::size_t>(CARD_THEME) < mCardTemplates.size()
                            ? static_cast<std::size_t>(CARD_THEME)
                            : 0;
    // Without a parent the card hangs under the deck's own node.
    Node& card = mCardTemplates[theme](parent ? *parent : node());
    card.setPosition({0, 0});
    card.setScale({1, 1});
    return card;
}

Node* Deck::getCard(Node* parent)
{
    // Null means either that the deck has run out or that the code was unreadable; in the first
    // case the pointer stays put.
    if (mDeckTopPtr < 0 || static_cast<std::size_t>(mDeckTopPtr) >= mDeck.size())
        return nullptr;
    const std::string& code = mDeck[mDeckTopPtr];
    // Parsed before a node is built, so a bad code leaves no empty card behind.
    auto card = parseCardCode(code);
    if (!card) {
        // Only a corrupted deck list gets here; the position is spent so the deal goes on.
        Log::error(card.error());
        ++mDeckTopPtr;
        return nullptr;
    }
    Node& obj = instantiate(parent);
    setCardValues(obj, code);
    ++mDeckTopPtr;
    return &obj;
}

Node& Deck::getEmptyCard(Node* parent) { return instantiate(parent); }

Card* Deck::setCardValues(Node& cardObj, std::string_view cardType)
{
    auto value = parseCardCode(cardType);
    // On a bad code the node is left untouched.
    if (!value) {
        Log::warning(value.error());
        return nullptr;
    }
    // The default template adds no Card component, so the first call creates it and later calls
    // reuse it.
    Card* card = cardObj.get<Card>();
    if (!card)
        card = &cardObj.add<Card>();
    card->apply(*value);
    applyArtwork(cardObj, *value);
    card->setFaceVisible();
    cardObj.setName(cardName(*value));
    return card;
}

// Sets each part for the new card, including hiding what it does not use, because a node may be
// given a second identity, as getCardFromName does. The two lambdas tolerate missing parts, so a
// theme may omit some.
void Deck::applyArtwork(Node& cardObj, const CardValue& card) const
{
    Node* face = cardObj.child(CardParts::FACE);
    if (!face)
        return;
    auto sprite = [face](const char* name) -> Sprite* {
        Node* n = face->child(name);
        return n ? n->get<Sprite>() : nullptr;
    };
    auto show = [face](const char* name, bool on) {
        if (Node* n = face->child(name))
            n->setActive(on);
    };

    // A card with no suit gets the black ink and an empty suit picture.
    const Color ink = cardInkColor(card.symbol);
    const std::string& suit = suitPicture(card.symbol);
    // The suit pictures are white shapes: the card's ink colours them.
    for (const char* pip : {CardParts::LETTER_TOP_RIGHT, CardParts::LETTER_BOTTOM_LEFT, CardParts::CHAR_NORMAL})
        if (Sprite* s = sprite(pip)) {
            s->setImage(suit);
            s->setColor(ink);
        }

    const bool joker = card.face == FaceCards::None;
    const bool court = card.face == FaceCards::Jack || card.face == FaceCards::Queen || card.face == FaceCards::King;
    // A ten gives 9, which picks "10" both in mA2KSprite and in the letters below; the joker gives
    // -1, which must not be used as an index.
    int glyph = rankGlyphIndex(card.face);
    if (Sprite* rank = sprite(CardParts::RANK_TOP_LEFT)) {
        rank->setImage(glyph >= 0 ? mA2KSprite[glyph] : std::string());
        rank->setColor(ink);
    }
    show(CardParts::RANK_TOP_LEFT, !joker);
    if (Node* index = face->child(CardParts::LETTER_TOP_LEFT)) {
        if (auto* text = index->get<Label>()) {
            static constexpr const char* letters[] = {"A", "2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K"};
            text->setText(glyph >= 0 ? letters[glyph] : "");
            text->setColor(ink);
        }
        index->setActive(!joker);
    }

    if (Sprite* portrait = sprite(CardParts::FACE_CARD)) {
        const std::string* image = nullptr;
        if (card.face == FaceCards::Jack)
            image = &mJackB;
        else if (card.face == FaceCards::Queen)
            image = &mQueenB;
        else if (card.face == FaceCards::King)
            image = &mKingB;
        // Cleared for other faces, so no old portrait stays on a reused node.
        portrait->setImage(image ? *image : std::string());
    }
    show(CardParts::FACE_CARD, court);
    // The centre shows one of three things: the large suit, the court portrait or the joker art.
    show(CardParts::CHAR_NORMAL, !court && !joker);
    show(CardParts::LETTER_TOP_RIGHT, !joker);
    show(CardParts::LETTER_BOTTOM_LEFT, !joker);
    if (Sprite* s = sprite(CardParts::JOKER_CARD))
        s->setImage(mJoker);
    if (Sprite* s = sprite(CardParts::JOKER_ICON_TOP))
        s->setImage(mJokerTop);
    show(CardParts::JOKER_CARD, joker);
    show(CardParts::JOKER_ICON_TOP, joker);
}

Node* Deck::getCardFromName(std::string_view cardString, Node* parent)
{
    std::string code = cardCodeFromName(cardString);
    // The name is checked before drawing, so a bad one costs no deck position.
    if (auto checked = parseCardName(cardString); !checked) {
        Log::warning(checked.error());
        return nullptr;
    }
    // Takes the next card whatever it is, so a position is spent and an empty deck returns null
    // even for a valid name.
    Node* obj = getCard(parent);
    if (!obj)
        return nullptr;
    // Replaces the drawn identity. A code made from a name ends in 0, so the card's deck copy
    // becomes 0.
    setCardValues(*obj, code);
    return obj;
}

void Deck::turnFaceDown(Node& cardObj)
{
    if (Node* f = cardObj.child(CardParts::FACE))
        f->setActive(false);
    if (Node* b = cardObj.child(CardParts::BACK))
        b->setActive(true);
    // A card lying face down may be flipped up again.
    if (Card* card = cardObj.get<Card>())
        card->mIsFaceUpdated = false;
}

// Leaves mIsFaceUpdated alone; a later flip at most shows the same side again.
void Deck::turnFaceUp(Node& cardObj)
{
    if (Node* f = cardObj.child(CardParts::FACE))
        f->setActive(true);
    if (Node* b = cardObj.child(CardParts::BACK))
        b->setActive(false);
}

// mDeckTopPtr stays, but getCard returns null on the empty list, and start would build a new deck
// and rewind.
void Deck::destroyDeck() { mDeck.clear(); }

const std::string& Deck::suitPicture(CardSymbols suit) const
{
    // Static, so the returned reference stays valid after the call.
    static const std::string none;
    switch (suit) {
    case CardSymbols::Club: return mClub;
    case CardSymbols::Diamond: return mDiamond;
    case CardSymbols::Spade: return mSpade;
    case CardSymbols::Heart: return mHeart;
    case CardSymbols::None: break;
    }
    return none;
}

int Deck::rankGlyphIndex(FaceCards face)
{
    switch (face) {
    case FaceCards::Ace: return 0;
    case FaceCards::None: return -1;
    default: return faceIndex(face) - 1;
    }
}

} // namespace mindi
