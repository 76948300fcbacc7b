#pragma once
// The scanner of the version-2 text patch: keywords, punctuation and quoted
// strings, decoded straight into the load's string pool. The input comes from
// LexerInput, which the parser overrides to read the patch body.

#include "formats/patch/ScannerRuntime.h"
#include "formats/patch/Ts2StringPool.h"

#ifndef yyFlexLexer
#define yyFlexLexer Ts2PatchFlexLexer
#include "formats/patch/FlexLexer.h"
#undef yyFlexLexer
#endif

class Ts2PatchScanner : public Ts2PatchFlexLexer {
public:
    explicit Ts2PatchScanner(Ts2StringPool& pool) : Ts2PatchFlexLexer(nullptr, nullptr), pool_(pool) {}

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
    int Line() const { return yylineno; }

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
    void AppendToString(const char* text, size_t length);

    Ts2StringPool& pool_;
    const char* value_ = nullptr;
    tessaro::scanner::FatalState fatal_;
};
