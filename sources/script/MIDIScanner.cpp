/*
 * Runs a script text through the generated flex machine and hands out its tokens one by one.
 * SetText starts a new machine on the text, NextToken asks it for a token and turns exceptions
 * into an end of text, and ReadInput copies the text out in pieces.
 */
#include "script/MIDIScanner.h"

#include "ScriptGrammar.h"

#include <cstring>
#include <new>
#include <stdexcept>

// The generated machine (MIDIScanner.l).
int tsscriptyylex_init_extra(MIDIScanner* extra, void** machine);
int tsscriptyylex_destroy(void* machine);
int ScriptLexerNext(ScriptTokenValue* value, void* machine);

MIDIScanner::MIDIScanner()
{
    CreateMachine();
}

MIDIScanner::~MIDIScanner()
{
    DestroyMachine();
}

void MIDIScanner::CreateMachine()
{
    if (tsscriptyylex_init_extra(this, &machine_) != 0)
        throw std::bad_alloc();
}

void MIDIScanner::DestroyMachine()
{
    if (machine_ != nullptr)
        tsscriptyylex_destroy(machine_);
    machine_ = nullptr;
}

void MIDIScanner::SetText(const char* text)
{
    // A fresh machine starts in the normal condition with an empty buffer, whatever
    // the last text left behind.
    DestroyMachine();
    CreateMachine();
    // Only the pointer is kept, so the caller's text must outlive the scan.
    text_ = text;
    line_ = 1;
    tokenLine_ = 1;
    failure_.clear();
}

int MIDIScanner::NextToken(ScriptTokenValue& value)
{
    value.integer = 0;
    if (!failure_.empty())
        return 0;
    try {
        const int token = ScriptLexerNext(&value, machine_);
        tokenLine_ = token == T_EOL ? line_ - 1 : line_;
        return token;
    } catch (const std::exception& failure) {
        failure_ = failure.what();
        // An empty failure_ would let the next call run the machine again.
        if (failure_.empty())
            failure_ = "input in flex scanner failed";
        text_ = nullptr;
        return 0;
    }
}

size_t MIDIScanner::ReadInput(char* buffer, size_t size)
{
    if (text_ == nullptr)
        return 0;
    const size_t count = strnlen(text_, size);
    std::memcpy(buffer, text_, count);
    // A short count means the zero byte was reached. Ten characters read with size 4 come as 4, 4
    // and 2; eight come as 4, 4 and 0.
    text_ = count < size ? nullptr : text_ + count;
    return count;
}

char* MIDIScanner::KeepText(const char* text, size_t length)
{
    auto copy = std::make_unique<char[]>(length + 1);
    std::memcpy(copy.get(), text, length);
    copy[length] = 0;
    texts_.push_back(std::move(copy));
    return texts_.back().get();
}

void MIDIScanner::ReleaseTexts()
{
    texts_.clear();
}
