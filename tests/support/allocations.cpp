/*
 * Replaces global operator new and delete with malloc and free, and counts in thread-local state
 * that AllocationCount resets and switches.
 */
#include "support/allocations.h"

#include <cstdlib>
#include <new>

namespace {
// One pair per thread, so a nested AllocationCount would restart the outer one's count and end its
// counting.
thread_local bool t_counting = false;
thread_local int t_allocations = 0;
} // namespace

AllocationCount::AllocationCount()
{
    t_allocations = 0;
    t_counting = true;
}

AllocationCount::~AllocationCount() { t_counting = false; }

int AllocationCount::Made() const { return t_allocations; }

void* operator new(std::size_t size)
{
    if (t_counting)
        ++t_allocations;
    // malloc(0) may return null, which would be taken for exhausted memory.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Counted once, by the operator it calls.
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
