#include "history/spillfile.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString ErrnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

} // namespace

CSpillFile::~CSpillFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool CSpillFile::Open(const QString &folder)
{
    if (folder.isEmpty()) {
        m_error = QStringLiteral("no cache folder");
        return false;
    }
    if (!QDir().mkpath(folder)) {
        m_error = QStringLiteral("%1: %2").arg(folder, QStringLiteral("cannot create the folder"));
        return false;
    }
    const QByteArray dir = QFile::encodeName(folder);
#ifdef O_TMPFILE
    m_fd = ::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
    if (m_fd < 0) {
        // Not every file system knows nameless files: make one and unlink it at once.
        QByteArray name = dir + "/lumox-recv-XXXXXX";
        m_fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (m_fd >= 0)
            ::unlink(name.constData());
    }
    if (m_fd < 0) {
        m_error = QStringLiteral("%1: %2").arg(folder, ErrnoText(errno));
        return false;
    }
    return true;
}

namespace {

// pwrite and pread move what they can; the rest goes in further calls. A call that moves
// nothing (a full disk, a short file) is an error of its own.
template<typename Buffer, typename Call>
bool Whole(Buffer data, size_t count, int64_t offset, int none, Call call, QString &error)
{
    while (count > 0) {
        const ssize_t n = call(data, count, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = ErrnoText(n < 0 ? errno : none);
            return false;
        }
        data += n;
        offset += n;
        count -= size_t(n);
    }
    return true;
}

} // namespace

bool CSpillFile::Write(int64_t offset, const char *data, size_t count)
{
    return Whole(data, count, offset, ENOSPC,
                 [this](const char *d, size_t c, off_t o) { return ::pwrite(m_fd, d, c, o); }, m_error);
}

bool CSpillFile::Read(int64_t offset, char *data, size_t count) const
{
    return Whole(data, count, offset, EIO,
                 [this](char *d, size_t c, off_t o) { return ::pread(m_fd, d, c, o); }, m_error);
}
