// The process-wide allocator: power-of-two size classes on free lists.
//
// Block layout: the first word of a block of class i (2^i bytes) holds i in
// its low byte and the caller gets the address just after it, 2^i - 8 usable
// bytes. Every returned address is 16-byte aligned. The smallest class is 4
// (16 bytes): its usable word holds the free-list link while the block is free.
//
// Small runs (classes below LARGECLASS) are carved from the data segment in
// page-rounded runs that are never given back. A large block (2 MiB and more)
// is a mapping of its own, offered to transparent huge pages: its usable area
// starts LEAD bytes before a 2 MiB boundary, so that the class word and the
// caller's own header (a counted block's) sit on the small page in front and
// everything after them on huge pages; a header written into a table that is
// otherwise only read does not make the kernel fill a huge page. Freed large
// blocks stay on their class list for reuse while all of them together hold
// at most LARGECACHE bytes; beyond that the largest ones are unmapped.
//
// A bit above the class in the class word, FRESH, marks a block that has not
// been handed out since it was carved or mapped: its usable bytes are zero but
// for the link word, and calloc clears only that. A large zero-filled table
// that is mostly read stays unwritten (untouched huge pages read as the
// kernel's shared zero page).
//
// Aligned requests above 16 bytes take a larger block and return an aligned
// address inside it; the word in front of that address holds ALIGNTAG in its
// low byte and the distance back to the block's own address above it.
//
// Every entry point takes the one lock (`lock`); nothing calls out while holding
// it except to grow the data segment. Mappings are made and given back, and
// messages written, after it is let go.
//
// A request that finds no storage waits, before it fails, for the storage
// that threads of their own are giving back (givingback.h), gives back to the
// system the freed large blocks kept for reuse, and is tried again once.
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include "backoff.h"
#include "exception.h"
#include "givingback.h"

namespace {

constexpr int MINCLASS = 4;
constexpr uint64_t ALIGNTAG = 0xA5;
constexpr size_t PAGE = 4096;
constexpr uint64_t CLASSMASK = 0xff;
constexpr uint64_t FRESH = 0x100;
constexpr int LARGECLASS = 21;  // 2 MiB
constexpr size_t HUGE = size_t{1} << LARGECLASS;
constexpr size_t LEAD = 64;
constexpr size_t LARGECACHE = size_t{1} << 30;  // freed large blocks kept for reuse, in bytes

struct FreeBlock {
    FreeBlock* next;
};

// The lock of the free lists: a flag taken by an atomic exchange and given
// back by a plain store, cheaper than a mutex for the short, mostly
// uncontended holds here (a call of a user function allocates and frees a
// few blocks). A thread that finds it taken spins briefly, then yields.
std::atomic<bool> held{false};
FreeBlock* buckets[64];
char* pre_brk = nullptr;
size_t pre_brk_left = 0;
size_t cachedlarge = 0;  // bytes of the large blocks on the free lists

[[gnu::noinline]] void waitforlock() {
    for (int tries = 0;; ++tries) {
        if (!held.load(std::memory_order_relaxed) && !held.exchange(true, std::memory_order_acquire)) return;
        backoff(tries);
    }
}
inline void takelock() {
    if (held.exchange(true, std::memory_order_acquire)) waitforlock();
}
inline void givelock() { held.store(false, std::memory_order_release); }

inline void lock() {
    takelock();
    allocator_lockheld = 1;
}
inline void unlock() {
    allocator_lockheld = 0;
    givelock();
}

inline void checkeight(const void* p, const char* marker) {
    if (reinterpret_cast<uintptr_t>(p) & 7) rawwrite(1, marker);
}

// The size class of a request of n bytes, or -1 when no class can hold it.
inline int sizeclass(size_t n) {
    if (n > (static_cast<size_t>(1) << 63) - 8) return -1;
    size_t need = n + 8;
    int i = 64 - __builtin_clzll(need - 1);
    return i < MINCLASS ? MINCLASS : i;
}

inline uint64_t* wordbefore(const void* p) {
    return reinterpret_cast<uint64_t*>(const_cast<char*>(static_cast<const char*>(p)) - 8);
}

// Address of the block's own returned pointer for any address we handed out
// (an aligned address inside a block leads back to the block).
inline char* ownaddress(void* p) {
    uint64_t w = *wordbefore(p);
    if ((w & CLASSMASK) == ALIGNTAG) return static_cast<char*>(p) - (w >> 8);
    return static_cast<char*>(p);
}

// Refills the list of class i (below LARGECLASS); false when the data segment
// cannot grow. Called with the lock held.
bool refill(int i) {
    size_t b = static_cast<size_t>(1) << i;
    if (pre_brk_left < b) {
        // A run: the block size rounded up to pages, plus room to place the
        // first block 8 past a multiple of 16.
        size_t r = (b + 16 + PAGE - 1) & ~(PAGE - 1);
        void* start = ::sbrk(static_cast<intptr_t>(r));
        if (start == reinterpret_cast<void*>(-1)) return false;
        checkeight(start, "BRRRRRmallocSB ");
        uintptr_t s = reinterpret_cast<uintptr_t>(start);
        uintptr_t first = s + ((8 - (s & 15)) & 15);
        pre_brk = reinterpret_cast<char*>(first);
        pre_brk_left = r - (first - s);
    }
    size_t count = pre_brk_left / b;
    for (size_t k = 0; k < count; ++k) {
        char* block = pre_brk + k * b;
        *reinterpret_cast<uint64_t*>(block) = static_cast<uint64_t>(i) | FRESH;
        FreeBlock* f = reinterpret_cast<FreeBlock*>(block + 8);
        f->next = buckets[i];
        buckets[i] = f;
    }
    pre_brk += count * b;
    pre_brk_left -= count * b;
    return true;
}

// The mapping of a large block of class i: the page that holds the class word
// and the lead, then 2^i bytes from the 2 MiB boundary on.
inline char* mappingof(char* p) { return p + LEAD - PAGE; }
inline size_t mappinglength(int i) { return (static_cast<size_t>(1) << i) + PAGE; }

// A new large block of class i; null when no mapping can be had. Called
// without the lock.
char* mapblock(int i) {
    size_t b = static_cast<size_t>(1) << i;
    if (b > SIZE_MAX - PAGE - HUGE) return nullptr;
    size_t length = b + PAGE + HUGE;
    void* m = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return nullptr;
    char* base = static_cast<char*>(m);
    uintptr_t u = (reinterpret_cast<uintptr_t>(base) + PAGE + HUGE - 1) & ~static_cast<uintptr_t>(HUGE - 1);
    char* boundary = reinterpret_cast<char*>(u);
    char* p = boundary - LEAD;
    // Give back what lies outside the block's own mapping.
    if (mappingof(p) > base) ::munmap(base, static_cast<size_t>(mappingof(p) - base));
    char* end = boundary + b;
    if (end < base + length) ::munmap(end, static_cast<size_t>(base + length - end));
    ::madvise(boundary, b, MADV_HUGEPAGE);
    checkeight(p, "BRRRRRmallocSB ");
    *wordbefore(p) = static_cast<uint64_t>(i) | FRESH;
    return p;
}

inline void unmapblock(char* p) { ::munmap(mappingof(p), mappinglength(static_cast<int>(*wordbefore(p) & CLASSMASK))); }

// Unmaps the large blocks of a list taken off the class lists. Called
// without the lock.
void unmapall(FreeBlock* list) {
    while (list) {
        FreeBlock* next = list->next;
        unmapblock(reinterpret_cast<char*>(list));
        list = next;
    }
}

// Gives the freed large blocks that the lists keep back to the system, one
// at a time, until none is left or an interrupt comes (the kernel may take a
// tenth of a second over a GB of small pages; what is left stays kept). True
// when it gave one back. Called without the lock.
bool givebackkept() {
    bool any = false;
    while (interrupt_stop.load(std::memory_order_relaxed) == 0) {
        FreeBlock* f = nullptr;
        lock();
        if (cachedlarge > 0) {
            int i = LARGECLASS;
            while (!buckets[i]) ++i;  // cachedlarge > 0: some large list holds a block
            f = buckets[i];
            buckets[i] = f->next;
            cachedlarge -= static_cast<size_t>(1) << i;
        }
        unlock();
        if (!f) break;
        unmapblock(reinterpret_cast<char*>(f));
        any = true;
    }
    return any;
}

void* take(size_t n, bool zero);

// Set on a thread while it tries a request again after making room: a
// failure then is final.
thread_local constinit bool retrying = false;

// Where no block for n bytes can be had: once the storage being given back
// by threads of their own is back, and the freed large blocks kept for reuse
// are given back to the system (those of the releases with them), the
// request is tried again, once; when neither gave anything back, or the
// retry fails too, it fails. An interrupt ends the wait and the giving back:
// the request is tried again only if some room was made before it, and the
// work that made it stops with the interrupt's report, not this one. Called
// without the lock.
[[gnu::noinline, gnu::cold]] void* nostorage(size_t n, bool zero) {
    if (!retrying) {
        const bool waited = awaitgivenback();
        const bool unmapped = givebackkept();
        if (waited || unmapped) {
            retrying = true;
            void* p = take(n, zero);
            retrying = false;
            return p;
        }
    }
    if (interrupt_stop.load(std::memory_order_relaxed) == 0) rawwrite(2, "No more active memory available\n");
    errno = ENOMEM;
    return nullptr;
}

// Takes a block for n bytes; with zero, its usable bytes are cleared (only
// what is not known to be zero already).
void* take(size_t n, bool zero) {
    int i = sizeclass(n);
    if (i < 0) {
        errno = ENOMEM;
        return nullptr;
    }
    lock();
    if (!buckets[i]) {
        if (i >= LARGECLASS) {
            unlock();
            char* p = mapblock(i);
            if (!p) return nostorage(n, zero);
            // Nothing else has seen it: it goes straight to the caller, zero.
            *wordbefore(p) &= ~FRESH;
            return p;
        }
        if (!refill(i)) {
            unlock();
            return nostorage(n, zero);
        }
    }
    FreeBlock* f = buckets[i];
    checkeight(f, "BRRRRRmalloced ");
    buckets[i] = f->next;
    if (f->next) checkeight(f->next, "BRRRRRmallocing ");
    if (i >= LARGECLASS) cachedlarge -= static_cast<size_t>(1) << i;
    unlock();
    char* p = reinterpret_cast<char*>(f);
    uint64_t* w = wordbefore(p);
    size_t usablebytes = (static_cast<size_t>(1) << i) - 8;
    if (zero) std::memset(p, 0, (*w & FRESH) ? sizeof(FreeBlock) : usablebytes);
    *w &= ~FRESH;
    return p;
}

inline void* allocate(size_t n) { return take(n, false); }

// Puts a block (its own address) back on its class list. A large block that
// would take the freed large blocks past LARGECACHE makes room by unmapping
// the largest of them (or itself, when it is the largest).
void putback(char* p) {
    checkeight(p, "BRRRRRfree ");
    int i = static_cast<int>(*wordbefore(p) & CLASSMASK);
    FreeBlock* f = reinterpret_cast<FreeBlock*>(p);
    if (i < LARGECLASS) {
        lock();
        f->next = buckets[i];
        buckets[i] = f;
        unlock();
        return;
    }
    size_t b = static_cast<size_t>(1) << i;
    FreeBlock* evicted = nullptr;
    lock();
    while (cachedlarge > LARGECACHE - b) {
        int j = 63;
        while (!buckets[j]) --j;  // cachedlarge > 0: some large list holds a block
        if (j <= i) break;
        FreeBlock* e = buckets[j];
        buckets[j] = e->next;
        cachedlarge -= static_cast<size_t>(1) << j;
        e->next = evicted;
        evicted = e;
    }
    bool keep = b <= LARGECACHE && cachedlarge <= LARGECACHE - b;
    if (keep) {
        f->next = buckets[i];
        buckets[i] = f;
        cachedlarge += b;
    }
    unlock();
    if (!keep) unmapblock(p);
    unmapall(evicted);
}

inline size_t usable(const char* own) { return (static_cast<size_t>(1) << (*wordbefore(own) & CLASSMASK)) - 8; }

// Aligned allocation: alignment a is a power of two.
void* alignedallocate(size_t a, size_t n) {
    if (a <= 16) return allocate(n);
    if (n > SIZE_MAX - a) {
        errno = ENOMEM;
        return nullptr;
    }
    char* p = static_cast<char*>(allocate(n + a - 16));
    if (!p) return nullptr;
    uintptr_t u = reinterpret_cast<uintptr_t>(p);
    if ((u & (a - 1)) == 0) return p;
    uintptr_t q = (u + a - 1) & ~static_cast<uintptr_t>(a - 1);
    *reinterpret_cast<uint64_t*>(q - 8) = (static_cast<uint64_t>(q - u) << 8) | ALIGNTAG;
    return reinterpret_cast<void*>(q);
}

inline bool poweroftwo(size_t a) { return a != 0 && (a & (a - 1)) == 0; }

// A fork taken while another thread allocates must not leave the child's
// allocator locked: the lock is held across the fork and made fresh in the child.
void beforefork() { takelock(); }
void afterforkparent() { givelock(); }
void afterforkchild() {
    givelock();
    allocator_lockheld = 0;
}
__attribute__((constructor)) void forkhandlers() { pthread_atfork(beforefork, afterforkparent, afterforkchild); }

}  // namespace

extern "C" {

void dumpstats() {}

void* malloc(size_t n) noexcept { return allocate(n); }

void free(void* p) noexcept {
    if (!p) return;
    putback(ownaddress(p));
}

void* calloc(size_t count, size_t size) noexcept {
    size_t n;
    if (__builtin_mul_overflow(count, size, &n)) {
        errno = ENOMEM;
        return nullptr;
    }
    return take(n, true);
}

void* realloc(void* p, size_t n) noexcept {
    if (!p) return allocate(n);
    checkeight(p, "BRRRRRrealloc ");
    char* own = ownaddress(p);
    if (own != p) {
        // An aligned block: keep it when it is big enough, otherwise move.
        size_t have = usable(own) - static_cast<size_t>(static_cast<char*>(p) - own);
        if (n <= have) return p;
        char* q = static_cast<char*>(allocate(n));
        if (!q) return nullptr;
        std::memcpy(q, p, have);
        putback(own);
        return q;
    }
    int i = static_cast<int>(*wordbefore(p) & CLASSMASK);
    if (i < MINCLASS || i > 63) {
        rawwrite(1, "\nRealloc: SERIOUS ERROR!");
        errno = EINVAL;
        return nullptr;
    }
    size_t L = static_cast<size_t>(1) << i;
    if (L - 8 < n) {
        char* q = static_cast<char*>(allocate(n));
        if (!q) return nullptr;
        std::memcpy(q, p, L - 8);
        putback(own);
        return q;
    }
    bool keep;
    if (i <= 12) keep = true;
    else if (i <= 15) keep = n > L / 32;
    else if (i <= 18) keep = n > L / 16;
    else if (i <= 21) keep = n > L / 8;
    else if (i <= 24) keep = n > L / 4;
    else keep = n > L / 2;
    if (keep) return p;
    char* q = static_cast<char*>(allocate(n));
    if (!q) return nullptr;
    std::memcpy(q, p, n);
    putback(own);
    return q;
}

void* reallocarray(void* p, size_t count, size_t size) noexcept {
    size_t n;
    if (__builtin_mul_overflow(count, size, &n)) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(p, n);
}

int posix_memalign(void** out, size_t a, size_t n) noexcept {
    if (!poweroftwo(a) || a % sizeof(void*) != 0) return EINVAL;
    void* p = alignedallocate(a, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}

void* aligned_alloc(size_t a, size_t n) noexcept {
    if (!poweroftwo(a)) {
        errno = EINVAL;
        return nullptr;
    }
    return alignedallocate(a, n);
}

void* memalign(size_t a, size_t n) noexcept {
    if (a == 0) a = 1;
    if (!poweroftwo(a)) {
        if (a > (static_cast<size_t>(1) << 62)) {
            errno = EINVAL;
            return nullptr;
        }
        size_t b = 1;
        while (b < a) b <<= 1;
        a = b;
    }
    return alignedallocate(a, n);
}

void* valloc(size_t n) noexcept { return alignedallocate(PAGE, n); }

void* pvalloc(size_t n) noexcept {
    if (n > SIZE_MAX - PAGE) {
        errno = ENOMEM;
        return nullptr;
    }
    size_t r = (n + PAGE - 1) & ~(PAGE - 1);
    return alignedallocate(PAGE, r == 0 ? PAGE : r);
}

size_t malloc_usable_size(void* p) noexcept {
    if (!p) return 0;
    char* own = ownaddress(p);
    return usable(own) - static_cast<size_t>(static_cast<char*>(p) - own);
}

}  // extern "C"

// The C++ allocation functions go through the same allocator.
void* operator new(size_t n) {
    void* p = allocate(n);
    if (!p) throw std::bad_alloc();
    return p;
}
void* operator new[](size_t n) {
    void* p = allocate(n);
    if (!p) throw std::bad_alloc();
    return p;
}
void* operator new(size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new(size_t n, std::align_val_t a) {
    void* p = alignedallocate(static_cast<size_t>(a), n);
    if (!p) throw std::bad_alloc();
    return p;
}
void* operator new[](size_t n, std::align_val_t a) {
    void* p = alignedallocate(static_cast<size_t>(a), n);
    if (!p) throw std::bad_alloc();
    return p;
}
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }
void operator delete(void* p, std::align_val_t) noexcept { free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { free(p); }
