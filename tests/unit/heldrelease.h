// A release of storage under way, held by a thread of its own, and an
// interrupt that comes while something waits for it.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <mutex>
#include <thread>

#include "runtime/exception.h"
#include "runtime/givingback.h"

// Counted from its making; it ends (after giveback, when given) once it is
// destroyed or has lasted its time, whichever comes first.
class HeldRelease {
public:
    explicit HeldRelease(std::chrono::milliseconds lasting = std::chrono::seconds(5),
                         std::function<void()> giveback = {})
        : thread([this, lasting, giveback, counted = GivingBack()]() mutable {
              Releasing releasing;
              {
                  std::unique_lock<std::mutex> hold(guard);
                  told.wait_for(hold, lasting, [this] { return ending; });
              }
              if (giveback) giveback();
              ended = true;
              counted.end();
          }) {}
    ~HeldRelease() {
        {
            std::lock_guard<std::mutex> hold(guard);
            ending = true;
        }
        told.notify_all();
        thread.join();
    }
    HeldRelease(const HeldRelease&) = delete;
    HeldRelease& operator=(const HeldRelease&) = delete;

    std::atomic<bool> ended{false};

private:
    std::mutex guard;
    std::condition_variable told;
    bool ending = false;
    std::thread thread;
};

// The interrupt that the signal's handler notes for the work to stop, 50 ms
// after its making; taken back once it is destroyed.
class LaterInterrupt {
public:
    LaterInterrupt()
        : thread([] {
              std::this_thread::sleep_for(std::chrono::milliseconds(50));
              interrupt_stop.store(SIGINT);
          }) {}
    ~LaterInterrupt() {
        thread.join();
        interrupt_stop.store(0);
    }
    LaterInterrupt(const LaterInterrupt&) = delete;
    LaterInterrupt& operator=(const LaterInterrupt&) = delete;

private:
    std::thread thread;
};
