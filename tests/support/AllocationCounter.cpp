#include "support/TestSupport.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
// Only the thread that started counting: the framework's own threads (its timer thread, for one)
// allocate at any moment and must not show up as allocations of the code under test.
thread_local bool counting = false;
std::atomic<long> allocations { 0 };

void* countedAllocation (std::size_t size)
{
    if (counting)
        allocations.fetch_add (1, std::memory_order_relaxed);

    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}
} // namespace

void allocationCounter::start()
{
    allocations.store (0);
    counting = true;
}

long allocationCounter::stop()
{
    counting = false;
    return allocations.load();
}

void* operator new (std::size_t size) { return countedAllocation (size); }
void* operator new[] (std::size_t size) { return countedAllocation (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAllocation (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAllocation (size); } catch (...) { return nullptr; }
}
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
