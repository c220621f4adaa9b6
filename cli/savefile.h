#pragma once
// The --save file: every received byte, raw, in arrival order, written as it comes, so
// that whatever stops the program leaves it whole up to the last record.
#include <QString>

#include <cstddef>

class CSaveFile
{
public:
    CSaveFile() = default;
    ~CSaveFile();
    CSaveFile(const CSaveFile &) = delete;
    CSaveFile &operator=(const CSaveFile &) = delete;

    // Creates or empties the file; false with errno set.
    bool Open(const QString &path);
    bool IsOpen() const { return m_nFd >= 0; }
    bool Write(const char *data, size_t size);
    void Close();

private:
    int m_nFd = -1;
};
