#pragma once
// A file without a name in a folder, for history that does not fit in memory: it
// vanishes with its descriptor, whatever happens to the program.
#include <QString>

#include <cstdint>

class CSpillFile
{
public:
    CSpillFile() = default;
    ~CSpillFile();
    CSpillFile(const CSpillFile &) = delete;
    CSpillFile &operator=(const CSpillFile &) = delete;

    // Opens a new file in folder (made when missing); false with Error() set.
    bool Open(const QString &folder);
    // Whole writes and reads at an offset; false with Error() set.
    bool Write(int64_t offset, const char *data, size_t count);
    bool Read(int64_t offset, char *data, size_t count) const;
    const QString &Error() const { return m_error; }

private:
    int m_fd = -1;
    mutable QString m_error;
};
