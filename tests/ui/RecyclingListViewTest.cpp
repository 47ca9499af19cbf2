// The recycling list: a fixed pool of rows however long the list, each row bound to the right
// record at the right place while the view scrolls, and rebinding only the rows that change.
#include "engine/AppContext.h"
#include "ui/RecyclingListView.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace mindi;

namespace {

struct RecyclingListTest : ::testing::Test {
    AppContext ctx{AppOptions::manual()};
    ContextScope scope{ctx};
    RecyclingListView* view = nullptr;
    int rowsMade = 0;
    std::vector<std::pair<int, int>> binds; // (slot, index)

    // A 300-pixel viewport of 50-pixel rows 10 apart: five fit, so six make the pool.
    void SetUp() override
    {
        Node& n = ctx.world().addChild("List");
        n.setSize({400, 300});
        view = &n.add<RecyclingListView>();
        view->rowHeight = 50;
        view->spacing = 10;
        view->makeRow = [this](Node& content, int slot) -> Node& {
            ++rowsMade;
            Node& row = content.addChild("Row_" + std::to_string(slot));
            row.setSize({400, 50});
            return row;
        };
        view->bindRow = [this](int slot, int index) { binds.emplace_back(slot, index); };
    }

    // Every shown record with the row showing it, checked against where it must sit.
    std::map<int, int> shown()
    {
        std::map<int, int> out;
        for (int slot = 0; slot < view->poolSize(); ++slot) {
            const int index = view->indexAt(slot);
            Node* row = view->row(slot);
            EXPECT_EQ(row->activeSelf(), index >= 0) << "slot " << slot;
            if (index < 0)
                continue;
            EXPECT_TRUE(out.emplace(index, slot).second) << "record " << index << " shown twice";
            const float top = -150 + index * 60.0f - view->offset();
            EXPECT_FLOAT_EQ(row->position().y, top + 25) << "record " << index;
        }
        return out;
    }
};

TEST_F(RecyclingListTest, AHundredRecordsUseSixRowsAndEachScrollPositionShowsTheRecordsInView)
{
    view->setItemCount(100);
    EXPECT_EQ(view->poolSize(), 6);
    EXPECT_EQ(rowsMade, 6);
    EXPECT_FLOAT_EQ(view->maxOffset(), 100 * 60.0f - 10 - 300);

    struct Case {
        float offset;
        int first, last; // records at least partly in the viewport
    };
    const Case cases[] = {
        {0, 0, 4}, {30, 0, 5}, {60, 1, 5}, {1234, 20, 25}, {5690, 94, 99}, {99999, 94, 99}, {-40, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("offset " + std::to_string(c.offset));
        view->scrollTo(c.offset, true);
        const std::map<int, int> rows = shown();
        for (int i = c.first; i <= c.last; ++i)
            EXPECT_TRUE(rows.count(i)) << "record " << i << " is missing";
        EXPECT_EQ(view->poolSize(), 6);
        EXPECT_EQ(rowsMade, 6);
        for (auto [index, slot] : rows)
            EXPECT_EQ(view->slotOf(index), slot);
    }
}

TEST_F(RecyclingListTest, ScrollingOneRowRebindsOnlyTheRowThatWrapsAround)
{
    view->setItemCount(40);
    EXPECT_EQ(binds.size(), 6u);
    for (int step = 1; step <= 10; ++step) {
        binds.clear();
        view->scrollTo(step * 60.0f, true);
        ASSERT_EQ(binds.size(), 1u) << "step " << step;
        // The row that left the top now shows the record entering at the bottom.
        EXPECT_EQ(binds[0].second, step + 5);
        EXPECT_EQ(view->indexAt(binds[0].first), step + 5);
    }
    // A small move inside one row rebinds nothing.
    binds.clear();
    view->scrollTo(10 * 60.0f + 20, true);
    EXPECT_TRUE(binds.empty());
}

TEST_F(RecyclingListTest, AShortListHidesTheRowsItDoesNotNeedAndANewCountStartsAtTheTop)
{
    view->setItemCount(30);
    view->scrollTo(900, true);
    view->setItemCount(3);
    EXPECT_FLOAT_EQ(view->offset(), 0);
    EXPECT_FLOAT_EQ(view->maxOffset(), 0);
    const std::map<int, int> rows = shown();
    EXPECT_EQ(rows.size(), 3u);
    std::set<int> indices;
    for (auto [index, slot] : rows)
        indices.insert(index);
    EXPECT_EQ(indices, (std::set<int>{0, 1, 2}));
    view->scrollTo(200, true);
    EXPECT_FLOAT_EQ(view->offset(), 0);

    binds.clear();
    view->setItemCount(0);
    EXPECT_TRUE(shown().empty());
    EXPECT_TRUE(binds.empty());
}

TEST_F(RecyclingListTest, ScrollingToARecordCentresItAsFarAsTheEndsAllow)
{
    view->setItemCount(50);
    view->scrollToIndex(20, true);
    // Record 20's centre (20 x 60 + 25) in the viewport's middle.
    EXPECT_FLOAT_EQ(view->offset(), 20 * 60.0f + 25 - 150);
    EXPECT_GE(view->slotOf(20), 0);
    view->scrollToIndex(0, true);
    EXPECT_FLOAT_EQ(view->offset(), 0);
    view->scrollToIndex(49, true);
    EXPECT_FLOAT_EQ(view->offset(), view->maxOffset());
    EXPECT_GE(view->slotOf(49), 0);
}

TEST_F(RecyclingListTest, AnAnimatedScrollEndsAtItsTargetAndBindsOnTheWay)
{
    view->setItemCount(100);
    binds.clear();
    view->scrollTo(600);
    EXPECT_FLOAT_EQ(view->offset(), 0);
    for (int i = 0; i < 20; ++i) {
        ctx.manualClock()->advance(1.0 / 32.0);
        ctx.frame();
    }
    EXPECT_FLOAT_EQ(view->offset(), 600);
    EXPECT_EQ(binds.size(), 10u);
    const std::map<int, int> rows = shown();
    EXPECT_TRUE(rows.count(10) && rows.count(14));
}

} // namespace
