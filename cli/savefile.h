#pragma once
// The --save file: every received byte, raw, in arrival order, so that whatever stops
// the program leaves it whole up to the last record. The writes run on a thread of
// their own: the kernel's page-cache work for a file costs about what receiving does,
// and done in turn with the reads it would halve a fast stream's intake.
#include <QString>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CSaveFile
{
public:
    CSaveFile() = default;
    ~CSaveFile();
    CSaveFile(const CSaveFile &) = delete;
    CSaveFile &operator=(const CSaveFile &) = delete;

    // Creates or empties the file; false with errno set. failed is called once, on the
    // writer's thread, with the errno of the first write that fails.
    bool Open(const QString &path, std::function<void(int)> failed = {});
    bool IsOpen() const { return m_nFd >= 0; }
    // Takes the bytes for writing; false with errno set once a write has failed.
    bool Write(const char *data, size_t size);
    // Hands what was taken to the writer; the runner calls it when a wake-up's reads
    // are done, so that the file follows the stream.
    void Flush();
    bool HasUnflushed() const { return !m_current.empty(); }
    // Writes out the rest and closes; false with errno set when some write failed.
    bool Close();

private:
    void Hand(std::string &&block);
    void WriterLoop();

    int m_nFd = -1;
    std::function<void(int)> m_failed;
    std::string m_current;
    std::thread m_writer;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::string> m_queue;  // guarded by m_lock
    std::vector<std::string> m_spare; // written blocks kept for reuse, guarded by m_lock
    bool m_bClosing = false;          // guarded by m_lock
    int m_nError = 0;                 // guarded by m_lock
};
