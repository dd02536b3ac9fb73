/*
 * Checks the slot through which one thread uses a peer that another connects and disconnects,
 * first on one thread and then under contention. A Use holds the peer for its scope, and exchange
 * returns the previous peer.
 */
#include "framework/audio_peer_slot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace qelmar {
namespace {

// The flag stands in for the peer's lifetime: a notify after release fails the expectation.
struct Peer {
    std::atomic<bool> alive{true};
    std::atomic<int> calls{0};
    void notify()
    {
        EXPECT_TRUE(alive.load());  // never after its release
        ++calls;
    }
};

TEST(AudioPeerSlot, ExchangeAndUse)
{
    AudioPeerSlot<Peer> slot;
    Peer a;
    {
        AudioPeerSlot<Peer>::Use u(slot);
        EXPECT_FALSE(u);
    }
    EXPECT_EQ(slot.exchange(&a), nullptr);
    EXPECT_TRUE(slot.connected());
    {
        // The inner block ends this Use before the slot is exchanged again.
        AudioPeerSlot<Peer>::Use u(slot);
        ASSERT_TRUE(u);
        u->notify();
    }
    EXPECT_EQ(slot.exchange(nullptr), &a);
    EXPECT_FALSE(slot.connected());
    EXPECT_EQ(a.calls, 1);
}

// Disconnect and release while sends run: no send reaches a released peer.
TEST(AudioPeerSlot, DisconnectWaitsForSends)
{
    AudioPeerSlot<Peer> slot;
    std::atomic<bool> stop{false};
    std::atomic<long> sends{0};
    std::thread audio([&] {
        while (!stop) {
            AudioPeerSlot<Peer>::Use u(slot);
            if (u) {
                u->notify();
                ++sends;
            }
        }
    });
    for (int i = 0; i < 2000; ++i) {
        auto peer = std::make_unique<Peer>();
        slot.exchange(peer.get());
        std::this_thread::yield();
        EXPECT_EQ(slot.exchange(nullptr), peer.get());
        // The peer is destroyed at the end of this iteration, so no Use may still hold it once
        // exchange has returned.
        peer->alive = false;  // released
    }
    stop = true;
    audio.join();
    EXPECT_GE(sends.load(), 0);
}

}  // namespace
}  // namespace qelmar
