/*
 * Checks the arithmetic that sizes the editor window and maps view pixels to a 1180 x 700 design
 * space. One test feeds screen sizes and optional text overrides to the size rule, the next passes
 * such sizes on to the minimum rule, and the last fits the design space into views of other
 * shapes.
 */
#include "framework/ui/design_space.h"

#include <gtest/gtest.h>

namespace qelmar {
namespace {

TEST(DesignSpace, SizeRule)
{
    struct Case {
        int w, h;
        const char *scale, *width, *height;
        int ew, eh;
    };
    // Unusable overrides fall back to the screen rule: scales "3", "0.3" and "abc" change nothing,
    // while "2" doubles 1180 x 700 even on a small screen. Widths count from 400 and heights from
    // 300, each on its own.
    const Case cases[] = {
        {1920, 1040, nullptr, nullptr, nullptr, 1180, 700}, {1366, 728, nullptr, nullptr, nullptr, 1075, 638},
        {1024, 600, nullptr, nullptr, nullptr, 885, 525},   {1024, 600, "2", nullptr, nullptr, 2360, 1400},
        {1920, 1040, "3", nullptr, nullptr, 1180, 700},     {1920, 1040, "0.3", nullptr, nullptr, 1180, 700},
        {1920, 1040, "abc", nullptr, nullptr, 1180, 700},   {1920, 1040, nullptr, "399", nullptr, 1180, 700},
        {1920, 1040, nullptr, "1000", nullptr, 1000, 700},  {1920, 1040, nullptr, "400", "300", 400, 300},
        {1920, 1040, nullptr, nullptr, "299", 1180, 700},
    };
    for (const Case& c : cases) {
        const EditorSize s = EditorSizeFor(c.w, c.h, c.scale, c.width, c.height);
        EXPECT_EQ(s.width, c.ew) << c.w << "x" << c.h;
        EXPECT_EQ(s.height, c.eh) << c.w << "x" << c.h;
    }
}

TEST(DesignSpace, MinimumNeverAboveWhatTheRuleOpens)
{
    EXPECT_EQ(MinimumEditorSize({1180, 700}).width, 900);
    EXPECT_EQ(MinimumEditorSize({1180, 700}).height, 565);
    // This screen opens at 885 x 525, below the usual 900 x 565 minimum, so the opening size
    // becomes the minimum.
    const EditorSize small = MinimumEditorSize(EditorSizeFor(1024, 600, nullptr, nullptr, nullptr));
    EXPECT_EQ(small.width, 885);
    EXPECT_EQ(small.height, 525);
    EXPECT_EQ(MinimumEditorSize({400, 300}).width, 400);
}

TEST(DesignSpace, ViewMapping)
{
    // Height limits the scale to 700 / 700 = 1; the spare width is split evenly, (1400 - 1180) / 2
    // = 110.
    DesignMapping m = MappingForView(0, 0, 1400, 700);
    EXPECT_DOUBLE_EQ(m.scale, 1);
    EXPECT_DOUBLE_EQ(m.offsetX, 110);
    EXPECT_DOUBLE_EQ(m.offsetY, 0);
    double x = -1, y = -1;
    ViewToDesign(m, 110, 0, x, y);
    EXPECT_DOUBLE_EQ(x, 0);
    EXPECT_DOUBLE_EQ(y, 0);

    // Width limits here: 590 / 1180 = 0.5, the design is 350 high, and (700 - 350) / 2 = 175.
    m = MappingForView(0, 0, 590, 700);
    EXPECT_DOUBLE_EQ(m.scale, 0.5);
    EXPECT_DOUBLE_EQ(m.offsetX, 0);
    EXPECT_DOUBLE_EQ(m.offsetY, 175);

    // A view one pixel wide gets scale 1 and no horizontal offset instead of a tiny fitted scale.
    m = MappingForView(5, 5, 1, 100);
    EXPECT_DOUBLE_EQ(m.scale, 1);
    EXPECT_DOUBLE_EQ(m.offsetX, 0);
}

}  // namespace
}  // namespace qelmar
