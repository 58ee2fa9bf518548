// Storage being given back by threads of their own (the pieces and the cells
// of an abandoned reading: the kernel may take a second to take back their
// gigabytes). A count of the releases under way lets an allocation that
// fails, on any thread, wait for them and try again before it reports that
// no storage is left (27): the room they free is there at once for whatever
// comes next. An interrupt ends such a wait at once.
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

// Where an allocation has failed (or a reading is to have the room of the
// last one): waits until every release under way has ended, looking every
// few milliseconds for an interrupt, which ends the wait at once (the work
// that waits is then to stop). True when a release was under way and every
// one has ended (an allocation is worth trying again); false when none was,
// while the thread is Releasing, or when an interrupt ended the wait. Takes
// no storage and holds no lock of the allocator.
bool awaitgivenback() noexcept;

// Where an allocation by the platform's allocator has failed: waits for the
// releases under way (awaitgivenback), then has the allocator give back to
// the system the free top of its heap. True when either made room: a
// release ended, or the heap's end came down. What the trim itself returns
// is no guide: it counts too the free storage inside the heap that it asks
// the kernel to drop, on every call, and that storage keeps its addresses
// and its commitment, so no failed allocation finds room in it. After an
// interrupt it gives nothing back and is false.
bool makeroom() noexcept;

// An allocation by the platform's allocator (null when it fails), tried
// again once when makeroom made room. A request that cannot be met fails
// after that one retry. Ombrel's own allocator waits and gives back itself,
// inside malloc and operator new, and it too tries only once more.
template <typename Allocate>
inline void* allocatedwaiting(Allocate allocate) {
    void* p = allocate();
#ifdef OMBREL_SYSTEM_ALLOC
    if (!p && makeroom()) p = allocate();
#endif
    return p;
}

// Makes operator new of the platform's allocator wait the same way (its
// new-handler, which throws std::bad_alloc once makeroom made no room: the
// retry after a round that made room is the last one that round can help);
// with Ombrel's own allocator it does so already.
void installnewhandler();
