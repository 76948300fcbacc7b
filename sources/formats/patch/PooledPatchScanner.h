#pragma once
// What the text patch scanners of both generations add to their generated
// lexer: quoted strings decoded straight into the load's string pool, fatal
// errors that fail the load instead of ending the process, and the hooks the
// parser's input overrides. Each generation's rules define its ScanToken.

#include "formats/patch/ScannerRuntime.h"
#include "formats/patch/Ts2StringPool.h"

#include <cstddef>

template <class Lexer> class PooledPatchScanner : public Lexer {
public:
    explicit PooledPatchScanner(Ts2StringPool& pool) : Lexer(nullptr, nullptr), pool_(pool) {}

    // The next token code, 0 at the end of input (also after a fatal error); a
    // string token's pool address goes to `value`.
    int NextToken(const char** value)
    {
        const int token = fatal_.Guard([this] { return ScanToken(); });
        if (value != nullptr)
            *value = token != 0 ? value_ : nullptr;
        return token;
    }

    const tessaro::scanner::FatalState& Fatal() const { return fatal_; }
    int Line() const { return this->yylineno; }

protected:
    // No input of its own (never the standard input): the parser reads the patch.
    int LexerInput(char* /*buffer*/, int /*maxSize*/) override { return 0; }
    // After each line feed outside strings.
    virtual void OnNewLine() {}
    // Skipped blanks, line feeds and opening quotes (isString false) and every
    // finished string (true).
    virtual void OnText(const char* /*text*/, int /*length*/, bool /*isString*/) {}

private:
    int ScanToken();
    void AppendToString(const char* text, size_t length)
    {
        if (!pool_.Append(text, length))
            ::tessaro::scanner::ReportFatal("memory exhausted");
    }

    Ts2StringPool& pool_;
    const char* value_ = nullptr;
    tessaro::scanner::FatalState fatal_;
};
