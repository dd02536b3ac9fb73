// Hand-over of a value from one writer thread (controller or UI) to the audio thread.
// The audio thread never waits: it takes a posted value whole or leaves it for its next
// block. The writer waits only while the audio thread copies a value out.
#pragma once

#include <atomic>
#include <thread>

namespace qelmar {

template <typename T>
class StateSlot {
public:
    // Writer thread. write(T& value, bool pending) fills the slot; pending: the value posted
    // before has not been taken and still lies in it (to merge into or replace).
    template <typename Write>
    void post(Write&& write)
    {
        int s;
        for (;;) {
            s = state_.load(std::memory_order_acquire);
            if ((s == kEmpty || s == kReady) && state_.compare_exchange_weak(s, kWriting, std::memory_order_acquire))
                break;
            if (s == kReading || s == kWriting)
                std::this_thread::yield();
        }
        write(value_, s == kReady);
        state_.store(kReady, std::memory_order_release);
    }

    // Audio thread: when a value is posted, calls read(const T&) with it and returns true.
    template <typename Read>
    bool take(Read&& read)
    {
        int expected = kReady;
        if (!state_.compare_exchange_strong(expected, kReading, std::memory_order_acquire))
            return false;
        read(static_cast<const T&>(value_));
        state_.store(kEmpty, std::memory_order_release);
        return true;
    }

    // Writer thread only: the posted value not taken yet, or nullptr. The audio thread only
    // reads the slot, so the writer may read it while it is pending.
    const T* pending() const { return state_.load(std::memory_order_acquire) == kEmpty ? nullptr : &value_; }

private:
    enum : int { kEmpty = 0, kWriting = 1, kReady = 2, kReading = 3 };
    std::atomic<int> state_{kEmpty};
    T value_{};
};

}  // namespace qelmar
