#pragma once
// Makes every flush of a file to disk (fsync) in this process fail while the
// object lives, as a failing disk does. A fake at the link: failing_sync.cpp
// provides the program's fsync, which is the system's own until a test makes
// one of these.
#include <cerrno>

class FailingSync {
public:
    explicit FailingSync(int error = EIO);
    ~FailingSync();
    FailingSync(const FailingSync&) = delete;
    FailingSync& operator=(const FailingSync&) = delete;
    // How many flushes failed so far.
    int Failed() const;
};
