#pragma once
// Runs the rest of a test as an ordinary user when the tests run as root, so
// that file permissions apply. Files made meanwhile belong to that user.
#include <QFile>
#include <QString>

#include <unistd.h>

class Unprivileged {
public:
    explicit Unprivileged(const QString& dir)
    {
        if (geteuid() != 0)
            return;
        m_switched = chown(QFile::encodeName(dir).constData(), Nobody, Nobody) == 0 && setresgid(Nobody, Nobody, 0) == 0
            && setresuid(Nobody, Nobody, 0) == 0;
    }
    ~Unprivileged()
    {
        if (m_switched) {
            [[maybe_unused]] int a = setresuid(0, 0, 0);
            [[maybe_unused]] int b = setresgid(0, 0, 0);
        }
    }
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;
    bool Ok() const { return geteuid() != 0; }

private:
    static constexpr uid_t Nobody = 65534;
    bool m_switched = false;
};
