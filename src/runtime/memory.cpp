// The process-wide allocator: power-of-two size classes on free lists, memory
// taken from the data segment in page-rounded runs and never given back.
//
// Block layout: the first word of a block of class i (2^i bytes) holds i and
// the caller gets the address just after it, 2^i - 8 usable bytes. Runs are
// carved from an address that is 8 past a multiple of 16, so every returned
// address is 16-byte aligned. The smallest class is 4 (16 bytes): its usable
// word holds the free-list link while the block is free.
//
// Aligned requests above 16 bytes take a larger block and return an aligned
// address inside it; the word in front of that address holds ALIGNTAG in its
// low byte and the distance back to the block's own address above it.
//
// Every entry point takes the one mutex `mp`; nothing calls out while holding
// it except to grow the data segment. Messages are written after it is let go.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <pthread.h>
#include <unistd.h>

#include "exception.h"

namespace {

constexpr int MINCLASS = 4;
constexpr uint64_t ALIGNTAG = 0xA5;
constexpr size_t PAGE = 4096;

struct FreeBlock {
    FreeBlock* next;
};

pthread_mutex_t mp = PTHREAD_MUTEX_INITIALIZER;
FreeBlock* buckets[64];
char* pre_brk = nullptr;
size_t pre_brk_left = 0;

inline void lock() {
    pthread_mutex_lock(&mp);
    allocator_lockheld = 1;
}
inline void unlock() {
    allocator_lockheld = 0;
    pthread_mutex_unlock(&mp);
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
    if ((w & 0xff) == ALIGNTAG) return static_cast<char*>(p) - (w >> 8);
    return static_cast<char*>(p);
}

// Refills the list of class i; false (with the message owed) when the data
// segment cannot grow. Called with mp held.
bool refill(int i, bool& nomemory) {
    size_t b = static_cast<size_t>(1) << i;
    if (pre_brk_left < b) {
        // A run: the block size rounded up to pages, plus room to place the
        // first block 8 past a multiple of 16.
        if (b > static_cast<size_t>(INTPTR_MAX) - 2 * PAGE) {
            nomemory = true;
            return false;
        }
        size_t r = (b + 16 + PAGE - 1) & ~(PAGE - 1);
        void* start = ::sbrk(static_cast<intptr_t>(r));
        if (start == reinterpret_cast<void*>(-1)) {
            nomemory = true;
            return false;
        }
        checkeight(start, "BRRRRRmallocSB ");
        uintptr_t s = reinterpret_cast<uintptr_t>(start);
        uintptr_t first = s + ((8 - (s & 15)) & 15);
        pre_brk = reinterpret_cast<char*>(first);
        pre_brk_left = r - (first - s);
    }
    size_t count = pre_brk_left / b;
    for (size_t k = 0; k < count; ++k) {
        char* block = pre_brk + k * b;
        *reinterpret_cast<uint64_t*>(block) = static_cast<uint64_t>(i);
        FreeBlock* f = reinterpret_cast<FreeBlock*>(block + 8);
        f->next = buckets[i];
        buckets[i] = f;
    }
    pre_brk += count * b;
    pre_brk_left -= count * b;
    return true;
}

void* allocate(size_t n) {
    int i = sizeclass(n);
    if (i < 0) {
        errno = ENOMEM;
        return nullptr;
    }
    bool nomemory = false;
    lock();
    if (!buckets[i] && !refill(i, nomemory)) {
        unlock();
        if (nomemory) rawwrite(2, "No more active memory available\n");
        errno = ENOMEM;
        return nullptr;
    }
    FreeBlock* f = buckets[i];
    checkeight(f, "BRRRRRmalloced ");
    buckets[i] = f->next;
    if (f->next) checkeight(f->next, "BRRRRRmallocing ");
    unlock();
    return f;
}

// Puts a block (its own address) back on its class list.
void putback(char* p) {
    checkeight(p, "BRRRRRfree ");
    lock();
    int i = static_cast<int>(*wordbefore(p) & 0xff);
    FreeBlock* f = reinterpret_cast<FreeBlock*>(p);
    f->next = buckets[i];
    buckets[i] = f;
    unlock();
}

inline size_t usable(const char* own) { return (static_cast<size_t>(1) << (*wordbefore(own) & 0xff)) - 8; }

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
void beforefork() { pthread_mutex_lock(&mp); }
void afterforkparent() { pthread_mutex_unlock(&mp); }
void afterforkchild() {
    pthread_mutex_init(&mp, nullptr);
    allocator_lockheld = 0;
}
__attribute__((constructor)) void forkhandlers() { pthread_atfork(beforefork, afterforkparent, afterforkchild); }

}  // namespace

extern "C" {

void ombrel_allocator_init() {}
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
    char* p = static_cast<char*>(allocate(n));
    if (p) std::memset(p, 0, usable(p));
    return p;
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
    int i = static_cast<int>(*wordbefore(p) & 0xff);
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
