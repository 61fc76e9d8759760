#pragma once
// Counts what this thread allocates through operator new while an
// AllocationCount lives on it, so that a test can show that some work (the
// mixer's refill, the audio thread's pull) allocates nothing. Other threads
// are not counted. A test that uses it links the counting operator new.

class AllocationCount {
public:
    AllocationCount();
    ~AllocationCount();
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;

    int Made() const; // allocations on this thread since it was made
};
