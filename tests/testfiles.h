#pragma once
// Fixture files the tests set up and read back: their bytes, and a folder that cannot be
// written to.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTest>

#include <sched.h>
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
