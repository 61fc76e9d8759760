#pragma once
// A mount namespace of the test process's own, in which the mounts a test
// makes under a folder (and over /proc) are seen by nobody outside it, also
// when the test dies half-way. Root only.
//
// Every mount is made private first, so that nothing the test mounts
// propagates out. On a host that is one call on "/"; in a chroot "/" is no
// mount point, so every mount the process can see is made private one by
// one, and the folder the test works in is bind-mounted onto itself to give
// its mounts a private parent.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>

// Enters the namespace; returns an empty text, or why it could not.
inline QString OwnMountNamespace(const QString& workFolder)
{
    const auto failed = [](const char* what) {
        return QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    };
    if (::unshare(CLONE_NEWNS) != 0)
        return failed("unshare");
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
        return {};
    if (errno != EINVAL)
        return failed("making / private");
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return QStringLiteral("/proc/self/mountinfo: ") + table.errorString();
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 4)
            ::mount(nullptr, fields.at(4).constData(), nullptr, MS_REC | MS_PRIVATE, nullptr);
    }
    const QByteArray folder = QFile::encodeName(workFolder);
    if (::mount(folder.constData(), folder.constData(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
        return failed("binding the work folder onto itself");
    if (::mount(nullptr, folder.constData(), nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return failed("making the work folder private");
    return {};
}
