#pragma once
// Makes a call to the disk fail in this process while the object lives, as
// a failing disk does: every flush of a file (fsync), every close of a
// regular file open for writing, or every rename. A fake at the link:
// failing_sync.cpp provides the program's fsync, close and rename, which are
// the system's own until a test makes one of these.
#include <cerrno>

class FailingCall {
public:
    enum class Call { Sync, Close, Rename };
    FailingCall(Call call, int error);
    ~FailingCall();
    FailingCall(const FailingCall&) = delete;
    FailingCall& operator=(const FailingCall&) = delete;
    // How many calls failed so far.
    int Failed() const;

private:
    Call m_call;
};

class FailingSync : public FailingCall {
public:
    explicit FailingSync(int error = EIO) : FailingCall(Call::Sync, error) {}
};
