#pragma once
// The panels' help texts of script controls (program index -1: the multi's
// scripts): one record a control, in the order first set, and the one the
// pointer last showed. Any thread; one lock over the records.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class BScriptControlHelp {
public:
    // Always true: a record is made for a control met the first time.
    bool Set(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t index, const char* text);
    bool Find(int32_t programIndex, int32_t scriptSlot, int32_t index, int32_t kind, std::string& text) const;
    void Show(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t index);
    bool GetShownText(std::string& text, uint64_t& serial) const;

private:
    struct Record {
        int32_t programIndex, scriptSlot, kind, index;
        std::string text;
    };
    bool Matches(const Record& record, int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t index) const;

    mutable std::mutex lock_;
    std::vector<Record> records_;
    int32_t shown_ = -1;
    uint64_t shownSerial_ = 0;
};
