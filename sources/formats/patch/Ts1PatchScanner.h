#pragma once
// The scanner of the version-1 text patch and the kit patch: the lexical rules of
// the version-2 scanner with the older keyword set. Strings are decoded into the
// load's string pool and stay valid for the whole load.

#include "formats/patch/ScannerRuntime.h"
#include "formats/patch/Ts2StringPool.h"

#ifndef yyFlexLexer
#define yyFlexLexer Ts1PatchFlexLexer
#include "formats/patch/FlexLexer.h"
#undef yyFlexLexer
#endif

class Ts1PatchScanner : public Ts1PatchFlexLexer {
public:
    explicit Ts1PatchScanner(Ts2StringPool& pool) : Ts1PatchFlexLexer(nullptr, nullptr), pool_(pool) {}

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
    int LexerInput(char* /*buffer*/, int /*maxSize*/) override { return 0; }
    // After each line feed outside strings.
    virtual void OnNewLine() {}

private:
    int ScanToken();
    void AppendToString(const char* text, size_t length);

    Ts2StringPool& pool_;
    const char* value_ = nullptr;
    tessaro::scanner::FatalState fatal_;
};
