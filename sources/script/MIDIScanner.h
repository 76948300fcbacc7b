#pragma once
// The lexer of the script language. One per engine, shared by every script
// engine object of that engine, so compiles must not overlap.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class MPrsStatement;
class MPrsExpression;
class MPrsRealExpr;
class MPrsStringExpr;
class MPrsCallback;

// A token's value: a name or text, a literal integer or a literal real; the
// grammar's own symbols carry the tree nodes they built.
union ScriptTokenValue {
    char* text;
    int32_t integer;
    double real;
    MPrsStatement* statement;
    MPrsExpression* expression;
    MPrsRealExpr* realExpr;
    MPrsStringExpr* stringExpr;
    MPrsCallback* callback;
};

class MIDIScanner {
public:
    MIDIScanner();
    MIDIScanner(const MIDIScanner&) = delete;
    MIDIScanner& operator=(const MIDIScanner&) = delete;
    ~MIDIScanner();

    // Reads the text in place from its start (up to its first zero byte); line 1.
    void SetText(const char* text);

    // The next token and its value; 0 at the end of the text. A failure of the
    // scanner machinery ends the text too and is kept for the compile to report.
    int NextToken(ScriptTokenValue& value);

    size_t ReadInput(char* buffer, size_t size);

    int32_t GetLine() const { return line_; }
    void CountLine() { ++line_; }
    // The line the last token was read on: a line end counts its line before it
    // is returned, and parse-tree nodes built on it belong to the line it ends.
    int32_t GetTokenLine() const { return tokenLine_; }

    // Token texts live until the compile releases them; builders that keep one copy it.
    char* KeepText(const char* text, size_t length);
    void ReleaseTexts();

    // The failure text of the scanner machinery since the last SetText, or empty.
    const std::string& GetFailure() const { return failure_; }

    // The literal being read inside a string.
    std::string& StringBuffer() { return stringBuffer_; }

private:
    void CreateMachine();
    void DestroyMachine();

    void* machine_ = nullptr;
    const char* text_ = nullptr;
    int32_t line_ = 1;
    int32_t tokenLine_ = 1;
    std::string stringBuffer_;
    std::string failure_;
    std::vector<std::unique_ptr<char[]>> texts_;
};
