// Reading the score file, and naming files and folders as the player is
// shown them.
#include "platform/disk/files.h"

#include "platform/disk/fd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <climits>
#include <cstring>
#include <malloc.h>

namespace platform {

using Fault = FileResult::Fault;
using fd::Fd;

QString ErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

void ReturnLargeBlocks()
{
    // A fixed threshold also stops glibc from raising it as large blocks are
    // freed (up to 32 MB), which is what would keep them.
    static const bool set = mallopt(M_MMAP_THRESHOLD, 1 << 20) == 1;
    (void)set;
}

Folder FolderOf(const QString& file)
{
    const QString given = QFileInfo(file).path();
    Folder folder;
    if (QDir::isAbsolutePath(given)) {
        folder.path = QDir::cleanPath(given);
    } else {
        // The working folder; when it has been deleted the system still
        // knows where it was.
        char cwd[PATH_MAX];
        QString base;
        if (::getcwd(cwd, sizeof cwd)) {
            base = QFile::decodeName(cwd);
        } else {
            const ssize_t n = ::readlink("/proc/self/cwd", cwd, sizeof cwd - 1);
            base = n > 0 ? QFile::decodeName(QByteArray(cwd, n)) : QString();
            base.remove(QRegularExpression(QStringLiteral(" \\(deleted\\)$")));
        }
        folder.path = QDir::cleanPath(base + QLatin1Char('/') + given);
    }
    struct stat st{};
    const QByteArray name = QFile::encodeName(given);
    folder.gone = ::stat(name.constData(), &st) != 0 ? (errno == ENOENT || errno == ENOTDIR) : st.st_nlink == 0;
    return folder;
}

namespace {

// Reads what is left of a file into `out` from `out`'s end on, in the room
// reserved in it, stopping with EFBIG past `limit` bytes. Returns errno, 0
// on success.
int ReadRest(int fd, QByteArray& out, qint64 limit)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = platform::fd::ReadSome(fd, buffer, sizeof buffer);
        if (n < 0)
            return errno;
        if (n == 0)
            return 0;
        if (qint64(n) > limit - qint64(out.size()))
            return EFBIG; // grown past the limit while it was read
        out.append(buffer, qsizetype(n));
    }
}

// Reads a file as long as it holds what `known` holds. Returns errno, 0 once
// the file ended; `same` then says whether it held exactly `known`. When it
// did not, `out` holds what was read, in room for `size` bytes, and the
// rest is still to be read.
int ReadWhileSame(int fd, const QByteArray& known, qint64 size, QByteArray& out, bool& same)
{
    same = false;
    char buffer[65536];
    qsizetype at = 0;
    for (;;) {
        const ssize_t n = platform::fd::ReadSome(fd, buffer, sizeof buffer);
        if (n < 0)
            return errno;
        if (n == 0) {
            same = at == known.size();
            if (!same)
                out = known.first(at);
            return 0;
        }
        if (n > known.size() - at || std::memcmp(buffer, known.constData() + at, size_t(n)) != 0) {
            // It differs from here on: what was the same is taken from
            // `known`, the rest read anew.
            out.reserve(qsizetype(std::max<qint64>(size, at + n)));
            out.append(known.constData(), at);
            out.append(buffer, qsizetype(n));
            return 0;
        }
        at += qsizetype(n);
    }
}

} // namespace

FileResult ReadRegularFile(const QString& path, QByteArray& bytes, qint64 limit, const QByteArray& known)
{
    bytes = QByteArray();
    // Only a regular file counts, also at the end of a symbolic link: nothing
    // there, a directory, a FIFO or a device is no file to read. Devices and
    // FIFOs are never opened (a FIFO would block the window).
    const QByteArray name = QFile::encodeName(path);
    struct stat st{};
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    const Fd file(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.ok())
        return FileResult::Failed(Fault::Open, errno);
    // Whatever has taken the name since the look above must be a file too.
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    if (st.st_size > limit)
        return FileResult::Failed(Fault::TooLarge);
    QByteArray text;
    if (!known.isNull() && st.st_size == known.size()) {
        bool same = false;
        if (const int e = ReadWhileSame(file.get(), known, st.st_size, text, same))
            return FileResult::Failed(Fault::Read, e);
        if (same) {
            bytes = known;
            return {};
        }
    } else {
        text.reserve(qsizetype(st.st_size));
    }
    if (const int e = ReadRest(file.get(), text, limit))
        return FileResult::Failed(e == EFBIG ? Fault::TooLarge : Fault::Read, e == EFBIG ? 0 : e);
    bytes = text.isNull() ? QByteArray("") : text;
    return {};
}

} // namespace platform
