#pragma once
// The registry's log: one process-wide logger writing enciphered lines to the
// registry's own log file, and the mix-in through which registry objects log.
// Levels: 1 error, 2 warning, 4 entry points, 5 data-store work, 6 information,
// 7 query answers; 0 means no log.

#include "gp/FileStream.h"
#include "productregistry/StringCipher.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace OV::GP {
class FilePath;
}

namespace OV::VT3 {

class AbstractLogger {
public:
    virtual ~AbstractLogger() = default;
    virtual bool isEnabled() const = 0;
    virtual void write(std::string_view text, uint32_t level) = 0;
    virtual uint32_t level() const = 0;
};

class StandardLogger final : public AbstractLogger {
public:
    static StandardLogger& instance();

    bool isEnabled() const override { return true; }
    // Writes the line when the log is open and the level is within the
    // configured one; a line that cannot be dated or written is lost.
    void write(std::string_view text, uint32_t level) override;
    uint32_t level() const override { return level_.load(std::memory_order_acquire); }

    // Starts a new log file at that level (truncating it); false when the log
    // was open already or the file cannot be made.
    bool begin(const GP::FilePath& file, uint32_t level);
    // Writes the end marker and closes the file; nothing when no log is open.
    void endLog();

    // The key the log's lines are enciphered with (its bytes and a zero):
    // the user's "LogKey" setting when it was chosen before the first line,
    // else the built-in one, whose value the setting's default keeps. Fixed
    // once a line was enciphered, so a log never holds two keys.
    static const BlowfishKey& logKey();
    static void chooseLogKey(std::string_view text);

private:
    StandardLogger() = default;
    void writeEnciphered(const std::string& line);

    GP::FileStream file_;
    // Read without the lock by every caller; changed under `mutex_` together
    // with the file, so a writer that saw it non-zero finds the file open.
    std::atomic<uint32_t> level_{0};
    std::mutex mutex_;
};

class SupportsLogging {
public:
    virtual ~SupportsLogging() = default;
    // Type 1 an error, 2 a warning, any other a level (plus the offset).
    virtual void log(std::string_view text, int32_t type) const;
    // Whether a line of that type would be written: callers skip building
    // texts that would go nowhere.
    bool isLogging(int32_t type) const;

protected:
    int32_t levelOffset = 0;
};

} // namespace OV::VT3
