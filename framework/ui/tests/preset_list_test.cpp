// The shared preset list on a layout of its own and a view's own row operations.
#include "framework/ui/preset_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qelmar {
namespace {

struct RecordingActions final : PresetActions {
    std::vector<std::string> calls;
    bool loadResult = true;
    void refresh(PresetMenuState& menu) override
    {
        calls.push_back("refresh");
        menu.entries = {{"a", false, ""}, {"b", false, ""}, {"mine", true, "p"}};
    }
    bool load(PresetMenuState&, int32_t index) override
    {
        calls.push_back("load " + std::to_string(index));
        return loadResult;
    }
    void save(PresetMenuState&, const std::string& name) override { calls.push_back("save " + name); }
    void remove(PresetMenuState&, int32_t index) override { calls.push_back("remove " + std::to_string(index)); }
};

// A button at (770, 9) 168 x 26 with 28-unit rows, 300 wide, 12 shown.
PresetListLayout WideLayout()
{
    PresetListLayout l = MakePresetListLayout(770, 9, 168, 26);
    l.listW = 300;
    l.rowH = 28;
    l.visibleRows = 12;
    l.deleteFromX = 1042;
    return l;
}

TEST(PresetList, RowsFollowTheLayoutAndTheActionsDoTheWork)
{
    PresetMenuState menu;
    PresetList list(WideLayout(), menu);
    RecordingActions actions;
    list.setActions(&actions);
    ViewEventResult r;

    EXPECT_EQ(list.mouseDown(800, 20, r), PresetPress::Toggled);
    EXPECT_TRUE(menu.open);
    EXPECT_EQ(PresetListIndexAt(list.layout, menu, 1069, 41 + 28 * 3 + 27), 3);  // the save row
    EXPECT_EQ(PresetListIndexAt(list.layout, menu, 1070, 50), -1);

    r = {};
    EXPECT_EQ(list.mouseDown(1050, 41 + 28 * 2 + 5, r), PresetPress::Handled);  // the user row's delete mark
    EXPECT_EQ(list.mouseDown(1050, 41 + 5, r), PresetPress::Loaded);            // a factory row: no mark
    EXPECT_FALSE(menu.open);

    list.mouseDown(800, 20, r);
    actions.loadResult = false;
    EXPECT_EQ(list.mouseDown(800, 41 + 28 + 5, r), PresetPress::Handled);
    EXPECT_TRUE(menu.open);  // a failed load keeps the list

    r = {};
    EXPECT_EQ(list.mouseDown(800, 41 + 28 * 3 + 5, r), PresetPress::Handled);
    EXPECT_TRUE(menu.naming && r.takeFocus);
    EXPECT_TRUE(list.key(ViewKey::Character, 'x').handled);
    EXPECT_FALSE(list.key(ViewKey::Up, 0).handled);
    EXPECT_TRUE(list.key(ViewKey::Return, 0).handled);
    EXPECT_FALSE(menu.open || menu.naming);

    const std::vector<std::string> want = {"refresh", "remove 2", "load 0", "refresh", "load 1", "save x"};
    EXPECT_EQ(actions.calls, want);

    // A press elsewhere closes the list, forgets the hover and is not the list's.
    list.mouseDown(800, 20, r);
    EXPECT_TRUE(list.mouseMove(800, 41 + 5).repaint);
    EXPECT_EQ(menu.hoverRow, 0);
    EXPECT_EQ(list.mouseDown(200, 400, r), PresetPress::None);
    EXPECT_FALSE(menu.open);
    EXPECT_EQ(menu.hoverRow, -1);
}

}  // namespace
}  // namespace qelmar
