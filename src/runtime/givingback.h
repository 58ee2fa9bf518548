// Storage being given back by threads of their own (the pieces and the cells
// of an abandoned reading: the kernel may take a second to take back their
// gigabytes). A count of the releases under way lets an allocation that
// fails, on any thread, wait for them and try again before it reports that
// no storage is left (27): the room they free is there at once for whatever
// comes next.
#pragma once

// One release under way, counted from its making until end() or its
// destruction: made by the thread that hands the storage aside, ended by the
// thread that gives it back once it is back.
class GivingBack {
public:
    GivingBack();
    GivingBack(GivingBack&& other) noexcept : counted(other.counted) { other.counted = false; }
    GivingBack(const GivingBack&) = delete;
    GivingBack& operator=(const GivingBack&) = delete;
    GivingBack& operator=(GivingBack&&) = delete;
    ~GivingBack() { end(); }
    // The storage is back: a failed allocation waiting for it tries again.
    void end() noexcept;

private:
    bool counted;
};

// While one lives, the calling thread hands storage aside or gives it back:
// an allocation that fails there reports at once (waiting, it could wait for
// a release it holds itself).
class Releasing {
public:
    Releasing() noexcept;
    ~Releasing();
    Releasing(const Releasing&) = delete;
    Releasing& operator=(const Releasing&) = delete;

private:
    bool outer;
};

// Where an allocation has failed: waits until every release under way has
// ended. True when one was under way (the allocation is worth trying again),
// false when none was, or while the thread is Releasing. Takes no
// storage and holds no lock of the allocator.
bool awaitgivenback() noexcept;

// Where an allocation by the platform's allocator has failed: waits for the
// releases under way (awaitgivenback), then has the allocator give back to
// the system the freed storage it keeps. True when either may have made room.
bool makeroom() noexcept;

// An allocation by the platform's allocator (null when it fails), tried again
// while storage being given back comes back or freed storage is given back.
// Ombrel's own allocator does both itself, inside malloc and operator new.
template <typename Allocate>
inline void* allocatedwaiting(Allocate allocate) {
    void* p = allocate();
#ifdef OMBREL_SYSTEM_ALLOC
    while (!p && makeroom()) p = allocate();
#endif
    return p;
}

// Makes operator new of the platform's allocator wait the same way (its
// new-handler); with Ombrel's own allocator it does so already.
void installnewhandler();
