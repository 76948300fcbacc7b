#pragma once
// Text that leaves a dialog for the engine: in the system ANSI code page, or
// null where the dialog gave no text at all.

#include <string>

class OptionalAnsiString {
public:
    // A null pointer gives the null state; characters the code page lacks
    // become '_'.
    explicit OptionalAnsiString(const char* utf8);

    bool IsNull() const { return null_; }
    // Null in the null state.
    const char* GetText() const { return null_ ? nullptr : text_.c_str(); }
    const std::string& GetString() const { return text_; }

private:
    std::string text_;
    bool null_;
};
