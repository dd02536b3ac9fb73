/*
 * Replaces the global allocation operators with malloc and free, and counts allocations only while
 * the calling thread has an AllocationCounter open. Both tallies are thread-local, so other
 * threads neither disturb a count nor appear in it.
 */
#include "framework/tests/alloc_counter.h"

#include <cstdlib>
#include <new>

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {

thread_local int tScopes = 0;
thread_local long tAllocations = 0;

void* Allocate(std::size_t size)
{
    if (tScopes > 0)
        ++tAllocations;
    // malloc(0) may return null, which AllocateOrThrow would take for a failure, so at least one
    // byte is requested.
    return std::malloc(size ? size : 1);
}

void* AllocateOrThrow(std::size_t size)
{
    if (void* p = Allocate(size))
        return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size)
{
    return AllocateOrThrow(size);
}
void* operator new[](std::size_t size)
{
    return AllocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

namespace qelmar::test {

// Remembers the running total instead of resetting it, so counters can nest. A counter must be
// destroyed on the thread that created it, or the scope tally of both threads goes wrong.
AllocationCounter::AllocationCounter() : start_(tAllocations)
{
    ++tScopes;
}

AllocationCounter::~AllocationCounter()
{
    --tScopes;
}

long AllocationCounter::count() const
{
    return tAllocations - start_;
}

bool AllocationCounterWorks()
{
    const AllocationCounter counter;
    delete new int(1);
    return counter.count() == 1;
}

}  // namespace qelmar::test
