#pragma once
// Fixture files the tests set up and read back: their bytes, and a folder that cannot be
// written to.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/mount.h>
#include <unistd.h>

// A file's bytes; "<missing>" when it cannot be read, so a missing file equals no expected text.
inline QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Writes a fixture file whole, replacing what was there.
inline void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Root ignores file modes: a read-only bind mount in a private mount namespace; others get modes.
inline bool MakeReadOnly(const QString &dir)
{
    if (geteuid() != 0) {
        for (const QString &name : QDir(dir).entryList(QDir::Files))
            QFile::setPermissions(dir + u'/' + name, QFile::ReadOwner);
        return QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner);
    }
    const QByteArray d = QFile::encodeName(dir);
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
           && mount(d.constData(), d.constData(), nullptr, MS_BIND, nullptr) == 0
           && mount(nullptr, d.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

// Gives back what MakeReadOnly took, so the temporary folder can be removed.
inline void UndoReadOnly(const QString &dir)
{
    if (geteuid() == 0)
        umount(QFile::encodeName(dir).constData());
    else
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A FIFO under a file's name, and a writer that, should the code under test block opening
// or reading it, feeds it `bytes` after a while and closes it: the test then fails on what
// was read rather than hanging. The FIFO stays a FIFO unless something replaced it.
class FifoFile
{
public:
    FifoFile(const QString &path, QByteArray bytes) : m_path(QFile::encodeName(path))
    {
        m_made = ::mkfifo(m_path.constData(), 0600) == 0;
        m_feeder = std::thread([this, bytes] {
            for (int i = 0; i < 40 && !m_stop; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // Non-blocking: with no reader waiting the open fails and nothing happens.
            const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                (void)!::write(fd, bytes.constData(), size_t(bytes.size()));
                ::close(fd);
            }
        });
    }
    ~FifoFile()
    {
        m_stop = true;
        m_feeder.join();
    }
    bool made() const { return m_made; }
    bool stillFifo() const
    {
        struct stat st {};
        return ::lstat(m_path.constData(), &st) == 0 && S_ISFIFO(st.st_mode);
    }

private:
    QByteArray m_path;
    bool m_made = false;
    std::atomic<bool> m_stop {false};
    std::thread m_feeder;
};
