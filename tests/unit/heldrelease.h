// A release of storage under way, held by a thread of its own, and an
// interrupt that comes while something waits for it.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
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

// The interrupt that the signal's handler notes (to be reported, and for the
// work to stop) once a thread has been asleep for a few milliseconds after
// arm(): the only sleep of a sentence is its wait for storage under way.
// `slept` tells whether it came so (none comes after 30 s); both flags are
// taken back once it is destroyed. It reads the thread's state without
// taking storage: the address space may be full.
class InterruptInTheWait {
public:
    explicit InterruptInTheWait(pid_t tid)
        : thread([this, tid] {
              const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
              int asleep = 0;
              while (!done && std::chrono::steady_clock::now() < end) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
                  asleep = armed && sleeping(tid) ? asleep + 1 : 0;
                  if (asleep == 3) {
                      slept = true;
                      interrupt_pending.store(SIGINT);
                      interrupt_stop.store(SIGINT);
                      return;
                  }
              }
          }) {}
    ~InterruptInTheWait() {
        done = true;
        thread.join();
        interrupt_pending.store(0);
        interrupt_stop.store(0);
    }
    InterruptInTheWait(const InterruptInTheWait&) = delete;
    InterruptInTheWait& operator=(const InterruptInTheWait&) = delete;

    void arm() { armed = true; }
    std::atomic<bool> slept{false};

private:
    // The state letter of /proc/self/task/TID/stat (after the name in
    // parentheses) is S.
    static bool sleeping(pid_t tid) {
        char path[64], text[512];
        std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", int(tid));
        const int fd = ::open(path, O_RDONLY);
        if (fd < 0) return false;
        const ssize_t n = ::read(fd, text, sizeof text - 1);
        ::close(fd);
        if (n <= 0) return false;
        text[n] = 0;
        const char* name = std::strrchr(text, ')');
        return name && name[1] == ' ' && name[2] == 'S';
    }

    std::atomic<bool> armed{false}, done{false};
    std::thread thread;
};
