// The connected peer as the audio thread sees it: connect and disconnect swap it on the UI
// thread and wait until no send of the audio thread still uses the old one.
#pragma once

#include <atomic>
#include <thread>

namespace qelmar {

template <typename T>
class AudioPeerSlot {
public:
    // UI thread: installs p (null on disconnect) and returns the previous peer once no audio-thread
    // use of it is in flight; the caller may then release it.
    T* exchange(T* p)
    {
        T* old = peer_.exchange(p);
        while (users_.load() != 0)
            std::this_thread::yield();
        return old;
    }

    // Audio thread: the peer for the duration of one send (null when none). Never blocks.
    class Use {
    public:
        explicit Use(AudioPeerSlot& slot) : slot_(slot)
        {
            slot_.users_.fetch_add(1);
            peer_ = slot_.peer_.load();
        }
        ~Use() { slot_.users_.fetch_sub(1); }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        T* get() const { return peer_; }
        explicit operator bool() const { return peer_ != nullptr; }
        T* operator->() const { return peer_; }

    private:
        AudioPeerSlot& slot_;
        T* peer_ = nullptr;
    };

    bool connected() const { return peer_.load() != nullptr; }

private:
    std::atomic<T*> peer_{nullptr};
    std::atomic<int> users_{0};
};

}  // namespace qelmar
