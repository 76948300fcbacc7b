#pragma once
// The hand-over between the user interface and the engine: a mutex with two
// condition variables and a state, the semaphore that counts engine jobs, and
// the job flag, the count of instrument files being loaded or saved (see
// EngineJobFlagGuard).

#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <semaphore>

struct BUIHandOver {
    std::mutex mutex;
    std::condition_variable requested;
    std::condition_variable acknowledged;
    int32_t state = 0;
    uint8_t flag = 0;
    std::counting_semaphore<INT_MAX> jobs{0};
    std::atomic<uint8_t> jobFlag{0};
};
