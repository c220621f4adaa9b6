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

bool CSpillFile::Write(int64_t offset, const char *data, size_t count)
{
    while (count > 0) {
        const ssize_t n = ::pwrite(m_fd, data, count, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_error = ErrnoText(n < 0 ? errno : ENOSPC);
            return false;
        }
        data += n;
        offset += n;
        count -= size_t(n);
    }
    return true;
}

bool CSpillFile::Read(int64_t offset, char *data, size_t count) const
{
    while (count > 0) {
        const ssize_t n = ::pread(m_fd, data, count, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_error = ErrnoText(n < 0 ? errno : EIO);
            return false;
        }
        data += n;
        offset += n;
        count -= size_t(n);
    }
    return true;
}
