#include "productregistry/RegistryLog.h"

#include "gp/FilePath.h"
#include "gp/LocalTime.h"
#include "platform/ThreadPriority.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <fmt/format.h>

namespace OV::VT3 {

namespace {

constexpr std::string_view kDefaultLogKey = "K7QZ3W";

std::mutex& chosenKeyMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The key text chosen from the settings; empty for the built-in one.
std::string& chosenKeyText()
{
    static std::string text;
    return text;
}

bool& keyFixed()
{
    static bool fixed = false;
    return fixed;
}
constexpr uint32_t kModeWrite = 2;

// "2020-Oct-07 09:05:03", or nothing when the local time is unknown.
bool localTimeText(std::string& text)
{
    boost::posix_time::ptime local;
    if (!GP::utcToLocalTime(boost::posix_time::second_clock::universal_time(), local))
        return false;
    text = boost::posix_time::to_simple_string(local);
    return true;
}

} // namespace

StandardLogger& StandardLogger::instance()
{
    // Never destroyed: registry objects in statics log until the very end.
    static StandardLogger* const logger = new StandardLogger;
    return *logger;
}

void StandardLogger::chooseLogKey(std::string_view text)
{
    std::lock_guard lock(chosenKeyMutex());
    if (!keyFixed() && !text.empty())
        chosenKeyText() = std::string(text);
}

const BlowfishKey& StandardLogger::logKey()
{
    static const BlowfishKey key = [] {
        std::lock_guard lock(chosenKeyMutex());
        keyFixed() = true;
        const std::string text = chosenKeyText().empty() ? std::string(kDefaultLogKey) : chosenKeyText();
        return BlowfishKey(std::string_view(text.c_str(), text.size() + 1));
    }();
    return key;
}

void StandardLogger::write(std::string_view text, uint32_t level)
{
    const uint32_t configured = this->level();
    if (configured == 0 || level > configured)
        return;
    std::string time;
    if (!localTimeText(time))
        return;
    std::string line = fmt::format("[{}] [{}]", time, platform::currentKernelThreadId());
    line.append(static_cast<size_t>(level) * 2, ' ');
    line.append(text);
    writeEnciphered(line);
}

void StandardLogger::writeEnciphered(const std::string& line)
{
    const std::string enciphered = cipherText(line, logKey(), false) + "\n";
    std::lock_guard lock(mutex_);
    if (level_.load(std::memory_order_relaxed) == 0)
        return;
    file_.writeBytes(enciphered.data(), enciphered.size());
    file_.fileStorage().flush();
}

bool StandardLogger::begin(const GP::FilePath& file, uint32_t level)
{
    std::lock_guard lock(mutex_);
    if (level == 0 || level_.load(std::memory_order_relaxed) != 0 || !file_.open(file, kModeWrite))
        return false;
    file_.writeBytes("\n\n", 2);
    file_.fileStorage().flush();
    level_.store(level, std::memory_order_release);
    return true;
}

void StandardLogger::endLog()
{
    if (level() == 0)
        return;
    writeEnciphered("\n\n[End of log]");
    std::lock_guard lock(mutex_);
    level_.store(0, std::memory_order_release);
    file_.close();
}

bool SupportsLogging::isLogging(int32_t type) const
{
    const uint32_t configured = StandardLogger::instance().level();
    const int32_t level = type == 1 || type == 2 ? type : type + levelOffset;
    return configured != 0 && level >= 0 && static_cast<uint32_t>(level) <= configured;
}

void SupportsLogging::log(std::string_view text, int32_t type) const
{
    AbstractLogger& logger = StandardLogger::instance();
    if (!logger.isEnabled() || text.empty() || logger.level() == 0)
        return;
    if (type == 1) {
        logger.write(fmt::format("ERROR: {}", text), 1);
        return;
    }
    if (type == 2) {
        logger.write(fmt::format("WARNING: {}", text), 2);
        return;
    }
    logger.write(text, static_cast<uint32_t>(type + levelOffset));
}

} // namespace OV::VT3
