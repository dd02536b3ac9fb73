// Counts the heap allocations a test's own thread makes inside a scope. Linking
// alloc_counter.cpp replaces the global operator new and delete, plain and array forms (malloc
// and free underneath); over-aligned allocations keep the library's own.
#pragma once

namespace qelmar::test {

class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    // Allocations of this thread since the scope opened.
    long count() const;

private:
    long start_;
};

// True when the replacement is in place (an allocation in a scope is seen).
bool AllocationCounterWorks();

}  // namespace qelmar::test
