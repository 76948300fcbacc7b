#pragma once
// The meeting point of the two sound-information records: the container's
// (OV::SOUND::SoundInfo, a sound kind, a bank chain and current tags) and the
// application's (SoundInfoRecord, kind words among its attributes, a bank
// set). Either fills the builder, which then fills either.

#include "tslibs/soundconverter/SoundInfoRecord.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace OV::SOUND {
class SoundInfo;
}

class SoundInfoBuilder {
public:
    // Sound kinds as the container stores them.
    enum Kind : int32_t { kUnspecified = 0, kInstrument = 1, kEffect = 2, kOneShot = 3, kLoop = 4 };
    static constexpr size_t kBankChainLength = 3;

    SoundInfoBuilder() = default;

    // Each answers whether anything was copied.
    bool FillFrom(const OV::SOUND::SoundInfo& container);
    bool FillFrom(const SoundInfoRecord& record);
    // Only the fields the builder carries change in the target.
    void CopyTo(OV::SOUND::SoundInfo& container) const;
    bool CopyTo(SoundInfoRecord& record) const;

    // Entry i (0 to 2); an entry past the next free one is refused.
    bool SetBankChainEntry(size_t i, const std::string& text);
    const std::string& GetBankChainEntry(size_t i) const;
    void ClearBankChain() { bankChain_.clear(); }
    size_t GetBankChainLength() const { return bankChain_.size(); }
    // The library is the chain's first entry.
    const std::string& GetLibraryName() const { return GetBankChainEntry(0); }

    void SetFilled(bool filled = true) { filled_ = filled; }
    bool IsFilled() const { return filled_; }
    bool IsEmpty() const;

    const std::string& GetName() const { return name_; }
    int32_t GetKind() const { return kind_; }
    const std::set<std::string>& GetAttributes() const { return attributes_; }

    // The record's word for a kind ("Instrument", "Effect", "Oneshot", "Loop"), or empty.
    static const char* KindWord(int32_t kind);

private:
    std::string name_;
    std::string author_;
    std::string vendor_;
    std::string comment_;
    std::string color_;
    int32_t inputs_ = -1;
    int32_t outputs_ = -1;
    int32_t kind_ = kUnspecified;
    std::vector<std::string> bankChain_;
    std::set<std::string> attributes_;
    std::map<std::string, std::string> userValues_;
    std::set<std::string> components_;
    bool filled_ = false;
};
