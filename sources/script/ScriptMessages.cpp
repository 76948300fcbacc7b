// What a script tells its author: message output, run-time and compile warnings.
// The run-time reports run on the audio thread: fixed buffers, no allocation.
#include "script/BScriptParser.h"

#include "engine/events/BEngineEvent.h"
#include "script/MIDIScanner.h"
#include "script/ScriptHost.h"
#include "script/ScriptLogRecord.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>

// Named, not anonymous: sources are compiled in batches.
namespace scriptmessages {

// Copies what fits and always writes the closing zero, so capacity must be at least 1. With a
// capacity of 4, "hello" becomes "hel"; a null text gives an empty string.
void CopyCut(char* out, size_t capacity, const char* text)
{
    size_t length = 0;
    if (text != nullptr) {
        while (length + 1 < capacity && text[length] != 0)
            ++length;
        std::memcpy(out, text, length);
    }
    out[length] = 0;
}

// Writes at most `limit` characters of the formatted text and a zero.
template <typename... Args>
void FormatCut(char* out, size_t limit, fmt::format_string<Args...> format, Args&&... args)
{
    const auto end = fmt::format_to_n(out, limit, format, std::forward<Args>(args)...);
    // The reported size is the length of the whole text before cutting, hence the min. The zero
    // can land at out[limit], so the buffer needs limit + 1 bytes.
    out[std::min(end.size, limit)] = 0;
}

} // namespace scriptmessages

void BScriptParser::SetLogging(int32_t type, bool enabled)
{
    if (type >= 0 && type < 3)
        logSwitches_[type] = enabled ? 1 : 0;
}

bool BScriptParser::IsLogging(int32_t type) const
{
    return type >= 0 && type < 3 && logSwitches_[type] != 0;
}

// Turns all three kinds of output on and empties the stored warning, which lets
// ReportCompileWarning accept one again.
void BScriptParser::ResetMessages()
{
    logSwitches_[0] = logSwitches_[1] = logSwitches_[2] = 1;
    firstWarningText_.clear();
    firstWarningLine_ = 0;
}

// Leaves before building anything when no debugger is attached. A negative line stands for the
// line being run; compile-time records ignore the argument and ask the lexer.
void BScriptParser::SendLogRecord(int32_t kind, const char* text, bool compileTime, int32_t line, int32_t variable,
                                  int32_t element)
{
    ScriptHost& host = Host();
    if (!host.IsScriptDebuggerAttached())
        return;
    ScriptLogRecord record;
    record.instrumentSlot = ownerSlot_;
    record.scriptSlot = ownerScriptSlot_;
    record.kind = kind;
    record.variable = variable;
    record.element = element;
    record.counterTicks = std::chrono::steady_clock::now().time_since_epoch().count();
    scriptmessages::CopyCut(record.text, sizeof record.text, text);
    if (compileTime) {
        record.line = lexer_ != nullptr ? lexer_->GetLine() : 0;
        scriptmessages::CopyCut(record.ownerName, sizeof record.ownerName,
                IsMultiScript() ? "Multi" : host.GetScriptInstrumentName(ownerSlot_));
    } else {
        record.line = line >= 0 ? line : currentLine_;
        const double rate = host.GetScriptSampleRate();
        // Without a running event or a valid rate the engine time stays 0, which also avoids a
        // division by zero.
        if (runEvent_ != nullptr && rate > 0.0) {
            // The event time carries 10 fractional bits, so 2048 means 2 frames. With the counter
            // at 48000 and a rate of 48000 that is frame 48002, or 1000042 microseconds.
            const int64_t frame = host.GetScriptFrameCounter() + (runEvent_->time >> 10);
            record.engineTimeUs = std::llround(static_cast<double>(frame) / rate * 1000000.0);
        }
    }
    host.SendScriptLogRecord(record);
}

void BScriptParser::ReportRuntimeWarning(const char* text)
{
    if (logSwitches_[kLogWarning] != 0)
        ShowRuntimeWarning(text);
}

// Does not look at the warning switch; ReportRuntimeWarning does that before calling.
void BScriptParser::ShowRuntimeWarning(const char* text)
{
    char status[kWarningLength + 1];
    scriptmessages::FormatCut(status, kWarningLength, "SCRIPT WARNING (Line: {}, Script: {}):   ", currentLine_, ownerScriptSlot_);
    const size_t prefix = std::strlen(status);
    // The prefix is at most kWarningLength long, so at least one byte is left for the zero. The
    // log gets the bare text, as its record has fields for line and script.
    scriptmessages::CopyCut(status + prefix, sizeof status - prefix, text);
    Host().SetScriptStatusText(status);
    if (prefix < kWarningLength)
        SendLogRecord(ScriptLogRecord::kWarning, text, false);
}

void BScriptParser::PrintMessage(const char* text)
{
    if (logSwitches_[kLogMessage] == 0)
        return;
    char status[kStatusTextLength + 1];
    scriptmessages::CopyCut(status, sizeof status, text);
    Host().SetScriptStatusText(status);
    // Sends the cut copy, so the log shows the same text as the status line.
    SendLogRecord(ScriptLogRecord::kMessage, status, false);
}

// Words the fault twice, briefly for the status line and in detail for the log. The second text is
// formatted only if a debugger is attached.
void BScriptParser::ArrayIndexWarning(const char* arrayName, int32_t arraySize, int32_t index, bool isRead)
{
    if (logSwitches_[kLogWarning] == 0)
        return;
    char status[kWarningLength + 1];
    scriptmessages::FormatCut(status, kWarningLength, "SCRIPT WARNING (Line: {}, Script: {}): array index out of bounds ({})!",
              currentLine_, ownerScriptSlot_, isRead ? "using default value 0" : "assignment has no effect");
    Host().SetScriptStatusText(status);
    if (!Host().IsScriptDebuggerAttached())
        return;
    char log[ScriptLogRecord::kMaxText + 1];
    scriptmessages::FormatCut(log, ScriptLogRecord::kMaxText, "Array  \"{}[{}]\"  is out of bounds: index [{}] is invalid. {}",
              arrayName != nullptr ? arrayName : "", arraySize, index,
              isRead ? "Default value 0 is used!" : "Assignment has no effect!");
    SendLogRecord(ScriptLogRecord::kWarning, log, false);
}

void BScriptParser::ReportCompileWarning(const char* text)
{
    // Only the first warning since ResetMessages is kept and logged. The stored text always has
    // its "WARNING" prefix, so even a null text makes it non-empty and blocks later ones.
    if (logSwitches_[kLogWarning] == 0 || !firstWarningText_.empty())
        return;
    firstWarningLine_ = lexer_ != nullptr ? lexer_->GetLine() : 0;
    firstWarningText_ = fmt::format("WARNING (line {}): {}", firstWarningLine_, text != nullptr ? text : "");
    SendLogRecord(ScriptLogRecord::kCompile, text, true);
}
