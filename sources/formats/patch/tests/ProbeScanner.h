#pragma once
// A small scanner over the shared runtime, with the shapes the patch scanners use:
// words, punctuation, strings in their own start state, counted line feeds.

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "formats/patch/ScannerRuntime.h"

#ifndef yyFlexLexer
#define yyFlexLexer ProbeFlexLexer
#include "formats/patch/FlexLexer.h"
#undef yyFlexLexer
#endif

enum ProbeToken { kProbeWord = 258, kProbeString, kProbeZeroByte, kProbePunct };

class ProbeScanner : public ProbeFlexLexer {
public:
  explicit ProbeScanner(std::string input, std::ostream* echo = nullptr)
      : ProbeFlexLexer(nullptr, echo), input_(std::move(input)) {}
  // Reads through the runtime's own stream input instead of the text.
  ProbeScanner(std::istream* in, std::ostream* echo) : ProbeFlexLexer(in, echo), fromStream_(true) {}

  int NextToken() {
    return fatal_.Guard([this] { return ScanToken(); });
  }

  const tessaro::scanner::FatalState& Fatal() const { return fatal_; }
  std::string Text() const { return std::string(YYText(), static_cast<std::size_t>(YYLeng())); }
  const std::string& String() const { return string_; }
  int NewLines() const { return newLines_; }
  const std::vector<int>& ReadRequests() const { return readRequests_; }
  // Makes the next read report a broken stream.
  void FailReads() { failReads_ = true; }

protected:
  int LexerInput(char* buffer, int maxSize) override {
    readRequests_.push_back(maxSize);
    if (fromStream_) return ProbeFlexLexer::LexerInput(buffer, maxSize);
    if (failReads_) return -1;
    const std::size_t count = std::min(input_.size() - position_, static_cast<std::size_t>(maxSize));
    std::memcpy(buffer, input_.data() + position_, count);
    position_ += count;
    return static_cast<int>(count);
  }

private:
  int ScanToken();

  std::string input_;
  std::size_t position_ = 0;
  std::string string_;
  int newLines_ = 0;
  bool failReads_ = false;
  bool fromStream_ = false;
  std::vector<int> readRequests_;
  tessaro::scanner::FatalState fatal_;
};
