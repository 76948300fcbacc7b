/*
 * Catches fatal signals, writes the crash logs asked for, tells the user through a helper process
 * or stderr, and then lets the signal end the process. An atomic state goes from off through
 * preparing to on during an install, and from on to reporting in the handler; that last exchange
 * picks the one thread that reports. The strings, the helper's arguments and the signal stack are
 * made ready at install time, because a crashed process may be unable to allocate. The log writer
 * also works outside a crash, with signal 0.
 */
#include "platform/CrashReporter.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <vector>

extern char** environ;

namespace platform {

namespace {

// Between the claim of an install and its publication: a crash then passes on.
constexpr int32_t kCrashReporterPreparing = 3;
constexpr size_t kCrashStackBytes = 256 * 1024;
constexpr int kMostCrashFrames = 64;
constexpr std::array<int, 5> kCrashSignals{SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

std::atomic<int32_t> gCrashState{kCrashReporterOff};
// The thread that reports: a fault of its own while reporting must not wait for itself.
std::atomic<int32_t> gCrashReporterThread{0};
// Written only while the state is not on, read only by the one reporting thread.
CrashReport gCrashReport;
// Null-terminated as execve needs it, or empty without a helper. The pointers lead into the
// strings of gCrashReport and are valid only until that is assigned again.
std::vector<char*> gHelperArguments;
std::array<struct sigaction, kCrashSignals.size()> gPreviousActions{};
void* gCrashStack = nullptr;

int32_t crashThreadId() { return static_cast<int32_t>(::syscall(SYS_gettid)); }

bool putBytes(int fd, const char* text, size_t length)
{
    // A write may take only part of the bytes or be interrupted by a signal; the loop carries on
    // with the rest.
    while (length > 0) {
        const ssize_t written = ::write(fd, text, length);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        text += written;
        length -= size_t(written);
    }
    return true;
}

bool putText(int fd, const char* text) { return putBytes(fd, text, std::strlen(text)); }

// Fills the buffer from its end, lowest digit first: 255 in base 16 becomes "ff", and 0 still
// gives one digit. The 24 places hold the 20 decimal digits of the largest value, but would not
// hold the 64 digits of base 2.
bool putNumber(int fd, uint64_t value, unsigned base)
{
    char digits[24];
    size_t at = sizeof digits;
    do {
        digits[--at] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value != 0);
    return putBytes(fd, digits + at, sizeof digits - at);
}

const char* signalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

bool putMemoryMap(int fd)
{
    const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0)
        return putText(fd, "(unreadable)\n");
    char chunk[4096];
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(maps, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        // The write comes before ok, so that one failed chunk does not keep the later ones from
        // being tried.
        ok = putBytes(fd, chunk, size_t(got)) && ok;
    }
    ::close(maps);
    return ok;
}

// Lets the signal end the process as if no handler had been there.
void passOn(int signal)
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    // A signal is blocked while its handler runs; without this, raise would only leave it pending
    // and return.
    sigset_t unblock;
    ::sigemptyset(&unblock);
    ::sigaddset(&unblock, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
    ::raise(signal);
}

// The direct clone call passes by the handlers that fork would run, which may take locks. The
// parent does not wait for the helper, and the text goes to stderr when there is no helper or the
// clone fails.
void tellUser()
{
    if (!gHelperArguments.empty()) {
        // A process of its own: the crashed one may hold any lock of the display library.
        const long child = ::syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0);
        if (child == 0) {
            ::execve(gHelperArguments[0], gHelperArguments.data(), environ);
            ::_exit(127);
        }
        if (child > 0)
            return;
    }
    putText(STDERR_FILENO, gCrashReport.caption.c_str());
    putText(STDERR_FILENO, ": ");
    putText(STDERR_FILENO, gCrashReport.message.c_str());
    putText(STDERR_FILENO, "\n");
}

void onCrashSignal(int signal, siginfo_t* info, void*)
{
    const int32_t self = crashThreadId();
    int32_t state = kCrashReporterOn;
    if (!gCrashState.compare_exchange_strong(state, kCrashReporterReporting)) {
        // Another thread reports: its re-raised signal ends this thread too.
        if (state == kCrashReporterReporting && gCrashReporterThread.load() != self)
            for (;;)
                ::pause();
        // Reached when the state is off or preparing, or when this thread faulted again while
        // reporting: no log is started, and the signal takes its default course.
        passOn(signal);
        return;
    }
    gCrashReporterThread.store(self);
    // Only a fault the kernel raised has an address; a sent signal carries its sender there.
    const void* address = info != nullptr && info->si_code > 0 ? info->si_addr : nullptr;
    const CrashReport& report = gCrashReport;
    bool fullWritten = false;
    if ((report.kinds & kCrashLogFull) != 0)
        fullWritten = writeCrashLog(report.fullLogPath.c_str(), kCrashLogFull, signal, address);
    // With both kinds asked for, the mini log follows only a full log that succeeded; asked for
    // alone, it is written in any case.
    if ((report.kinds & kCrashLogMini) != 0 && ((report.kinds & kCrashLogFull) == 0 || fullWritten))
        writeCrashLog(report.miniLogPath.c_str(), kCrashLogMini, signal, address);
    tellUser();
    passOn(signal);
}

bool installSignalHandlers()
{
    // The mapping is never released, so an install after a removal uses it again.
    if (gCrashStack == nullptr) {
        void* stack = ::mmap(nullptr, kCrashStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (stack == MAP_FAILED)
            return false;
        gCrashStack = stack;
    }
    stack_t alternate{};
    // A stack overflow leaves no room for a handler on the thread's own stack; this one lets the
    // installing thread still report it.
    alternate.ss_sp = gCrashStack;
    alternate.ss_size = kCrashStackBytes;
    ::sigaltstack(&alternate, nullptr);
    struct sigaction action {};
    action.sa_sigaction = onCrashSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    ::sigemptyset(&action.sa_mask);
    // The earlier actions are kept for removeCrashReporter to put back.
    for (size_t i = 0; i < kCrashSignals.size(); ++i)
        ::sigaction(kCrashSignals[i], &action, &gPreviousActions[i]);
    return true;
}

} // namespace

// Nothing to install: the C++ runtime already aborts on a pure virtual call.
void installPureCallHandler() {}

bool installCrashReporter(const CrashReport& report)
{
    // Only one caller gets from off to preparing; a second install returns false and leaves the
    // first one's report untouched.
    int32_t state = kCrashReporterOff;
    if (!gCrashState.compare_exchange_strong(state, kCrashReporterPreparing))
        return false;
    gCrashReport = report;
    // Must follow the copy above, since the arguments point into the copied strings and not into
    // the caller's.
    gHelperArguments.clear();
    if (!gCrashReport.messageHelper.empty())
        gHelperArguments = {gCrashReport.messageHelper.data(), gCrashReport.caption.data(),
                            gCrashReport.message.data(), nullptr};
    // The first stack trace loads the unwinder, which allocates: not in the crash.
    void* frame = nullptr;
    ::backtrace(&frame, 1);
    if (!installSignalHandlers()) {
        gCrashState.store(kCrashReporterOff);
        return false;
    }
    gCrashState.store(kCrashReporterOn);
    return true;
}

int32_t removeCrashReporter()
{
    // Switched off before the actions are put back, so that a crash in between is passed on and
    // not reported.
    const int32_t previous = gCrashState.exchange(kCrashReporterOff);
    if (previous == kCrashReporterOn)
        for (size_t i = 0; i < kCrashSignals.size(); ++i)
            ::sigaction(kCrashSignals[i], &gPreviousActions[i], nullptr);
    return previous;
}

bool isCrashReporterInstalled() { return gCrashState.load() == kCrashReporterOn; }

bool writeCrashLog(const char* path, uint32_t kind, int signal, const void* faultAddress)
{
    if (kind != kCrashLogMini && kind != kCrashLogFull)
        return false;
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const int32_t state = gCrashState.load();
    // In the other states an install may be writing the header at this moment, so the log then
    // starts without one.
    const bool prepared = state == kCrashReporterOn || state == kCrashReporterReporting;
    bool ok = putText(fd, prepared ? gCrashReport.header.c_str() : "");
    if (signal != 0) {
        // For a null access this gives "Signal: 11 (SIGSEGV)" and "Address: 0x0" on Linux.
        ok = putText(fd, "Signal: ") && putNumber(fd, uint64_t(signal), 10) && putText(fd, " (") &&
             putText(fd, signalName(signal)) && putText(fd, ")\nAddress: 0x") &&
             putNumber(fd, reinterpret_cast<uintptr_t>(faultAddress), 16) && putText(fd, "\n") && ok;
    }
    ok = putText(fd, "Thread: ") && putNumber(fd, uint64_t(crashThreadId()), 10) && putText(fd, "\n\nStack trace:\n") &&
         ok;
    void* frames[kMostCrashFrames];
    // The symbols go straight to the descriptor in the next step, as the variant that returns
    // strings would allocate.
    const int count = ::backtrace(frames, kMostCrashFrames);
    ::backtrace_symbols_fd(frames, count, fd);
    if (kind == kCrashLogFull)
        ok = putText(fd, "\nMemory map:\n") && putMemoryMap(fd) && ok;
    // A failed fsync or close makes the whole log count as failed; the descriptor is closed either
    // way.
    ok = ::fsync(fd) == 0 && ok;
    return ::close(fd) == 0 && ok;
}

} // namespace platform
