/*
 * Checks the hand-over slot first step by step on one thread, then with a writer and a reader
 * running against each other. The second test relies on each post carrying a single number in all
 * its fields, so a mixed value shows up.
 */
#include "framework/state_slot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace qelmar {
namespace {

struct Values {
    int count = 0;
    double v[8] = {};
};

TEST(StateSlot, PostTakeAndMerge)
{
    StateSlot<Values> slot;
    EXPECT_EQ(slot.pending(), nullptr);
    // The callback must not run on an empty slot; ADD_FAILURE reports it if it does.
    EXPECT_FALSE(slot.take([](const Values&) { ADD_FAILURE(); }));

    bool sawPending = true;
    slot.post([&](Values& s, bool pending) {
        sawPending = pending;
        s.count = 1;
        s.v[0] = 0.5;
    });
    EXPECT_FALSE(sawPending);
    ASSERT_NE(slot.pending(), nullptr);
    EXPECT_EQ(slot.pending()->v[0], 0.5);
    // A second post before the take finds the first still in the slot.
    slot.post([&](Values& s, bool pending) {
        sawPending = pending;
        // Leaves v[0] alone, so finding 0.5 there after the take proves that the two posts were
        // merged.
        s.v[1] = 0.25;
        s.count = 2;
    });
    EXPECT_TRUE(sawPending);

    Values got;
    EXPECT_TRUE(slot.take([&](const Values& s) { got = s; }));
    EXPECT_EQ(got.count, 2);
    EXPECT_EQ(got.v[0], 0.5);
    EXPECT_EQ(got.v[1], 0.25);
    EXPECT_EQ(slot.pending(), nullptr);
    EXPECT_FALSE(slot.take([](const Values&) { ADD_FAILURE(); }));

    slot.post([&](Values&, bool pending) { sawPending = pending; });
    EXPECT_FALSE(sawPending);  // taken values are not pending any more
}

// One thread posts whole values while another takes them: every take sees one post whole.
TEST(StateSlot, HandOverIsNeverTorn)
{
    StateSlot<Values> slot;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int k = 1; k <= 20000; ++k)
            slot.post([k](Values& s, bool) {
                s.count = k;
                for (double& x : s.v)
                    x = k;
            });
        done = true;
    });
    int torn = 0, taken = 0, last = 0;
    bool backwards = false;
    // done is set after the last post, so the loop also has to drain a value still waiting. The
    // pointer is only tested here, never read through, as the writer may be filling the slot.
    while (!done.load() || slot.pending()) {
        slot.take([&](const Values& s) {
            ++taken;
            for (double x : s.v)
                torn += x != s.count;
            // Posts may be replaced before they are taken, so numbers can be skipped, but each one
            // taken must be higher than the one before.
            backwards |= s.count <= last;
            last = s.count;
        });
    }
    writer.join();
    EXPECT_GT(taken, 0);
    EXPECT_EQ(torn, 0);
    EXPECT_FALSE(backwards);
    EXPECT_EQ(last, 20000);
}

}  // namespace
}  // namespace qelmar
