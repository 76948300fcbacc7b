#pragma once
// An exclusive lock over a whole open file, made on the spot around a stdio
// stream or a descriptor. The lock belongs to the open file, not to the process,
// so two handles of one process exclude each other as two processes do.

#include <cstdio>

namespace OV::GP {

class FileLock {
public:
    // A descriptor of 0 or more wins over the stream; without either every
    // operation answers false.
    explicit FileLock(std::FILE* stream, int descriptor = -1) : stream_(stream), descriptor_(descriptor) {}

    bool lock();    // waits until the lock is granted
    bool tryLock(); // fails at once while another handle holds the file
    bool unlock();

private:
    int handle() const;

    std::FILE* stream_;
    int descriptor_;
};

} // namespace OV::GP
