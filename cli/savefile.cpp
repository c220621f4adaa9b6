#include "cli/savefile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

CSaveFile::~CSaveFile() { Close(); }

bool CSaveFile::Open(const QString &path)
{
    Close();
    m_nFd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return m_nFd >= 0;
}

bool CSaveFile::Write(const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t w = ::write(m_nFd, data, size);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += w;
        size -= size_t(w);
    }
    return true;
}

void CSaveFile::Close()
{
    if (m_nFd >= 0)
        ::close(m_nFd);
    m_nFd = -1;
}
