#pragma once
// Reading the program's own files (settings, MAC list) without ever waiting on something
// that is not a file: a FIFO, a device or a socket under the file's name is refused
// before a byte is read, and open() itself never blocks on it.
#include <QByteArray>
#include <QString>

enum class FileRead { Read, Missing, NotRegular, Failed };

// The whole file into data when it is a regular file (links followed). Failed leaves
// errno telling why.
FileRead ReadRegularFile(const QString &path, QByteArray &data);

// True when something exists under path that is not a regular file: such a name must
// never be written over.
bool IsNonRegularFile(const QString &path);
