#include "tslibs/soundconverter/SoundInfoBuilder.h"

#include "ovxml/Node.h"
#include "tslibs/ovsound/SoundInfo.h"

namespace {

const char* const kKindWords[] = {"", "Instrument", "Effect", "Oneshot", "Loop"};

int32_t countOf(const std::string& text) { return text.empty() ? -1 : OV::XML::toInt(text); }

std::string textOf(int32_t count) { return count < 0 ? std::string() : OV::XML::toText(count); }

} // namespace

const char* SoundInfoBuilder::KindWord(int32_t kind)
{
    return kind > kUnspecified && kind <= kLoop ? kKindWords[kind] : "";
}

bool SoundInfoBuilder::IsEmpty() const
{
    return name_.empty() && author_.empty() && vendor_.empty() && comment_.empty() && color_.empty() &&
           inputs_ < 0 && outputs_ < 0 && kind_ == kUnspecified && bankChain_.empty() && attributes_.empty() &&
           userValues_.empty() && components_.empty();
}

bool SoundInfoBuilder::SetBankChainEntry(size_t i, const std::string& text)
{
    if (i >= kBankChainLength || i > bankChain_.size()) return false;
    if (i == bankChain_.size())
        bankChain_.push_back(text);
    else
        bankChain_[i] = text;
    return true;
}

const std::string& SoundInfoBuilder::GetBankChainEntry(size_t i) const
{
    static const std::string none;
    return i < bankChain_.size() ? bankChain_[i] : none;
}

bool SoundInfoBuilder::FillFrom(const OV::SOUND::SoundInfo& container)
{
    name_ = container.soundName;
    author_ = container.author;
    vendor_ = container.vendor;
    comment_ = container.comment;
    // The container carries neither colour nor components; the record keeps its own.
    color_.clear();
    inputs_ = container.numInputs < 0 ? -1 : container.numInputs;
    outputs_ = container.numOutputs < 0 ? -1 : container.numOutputs;
    kind_ = container.deviceType;
    bankChain_.assign(container.bankPath.begin(),
                      container.bankPath.begin() + std::min(container.bankPath.size(), kBankChainLength));
    attributes_ = container.attributes;
    userValues_.clear();
    for (const auto& [word, value] : container.attributeUserValues) {
        if (word.empty()) continue;
        attributes_.insert(word);
        if (!value.empty()) userValues_[word] = value;
    }
    components_.clear();
    return !IsEmpty();
}

bool SoundInfoBuilder::FillFrom(const SoundInfoRecord& record)
{
    name_ = record.name;
    author_ = record.author;
    vendor_ = record.vendor;
    comment_ = record.comment;
    color_ = record.color;
    inputs_ = countOf(record.inputs);
    outputs_ = countOf(record.outputs);

    // The kind travels as a word among the record's attributes; the first of
    // "Instrument", "Effect", "Oneshot", "Loop" decides.
    kind_ = kUnspecified;
    for (int32_t kind = kInstrument; kind <= kLoop && kind_ == kUnspecified; ++kind)
        if (record.attributes.count(kKindWords[kind]) != 0) kind_ = kind;
    attributes_ = record.attributes;
    userValues_ = record.userValues;
    for (const char* word : {"Instrument", "Effect", KindWord(kind_)}) {
        attributes_.erase(word);
        userValues_.erase(word);
    }

    bankChain_.clear();
    for (const std::string& bank : record.banks) {
        if (bankChain_.size() == kBankChainLength) break;
        bankChain_.push_back(bank);
    }
    components_ = record.components;
    return !IsEmpty();
}

void SoundInfoBuilder::CopyTo(OV::SOUND::SoundInfo& container) const
{
    container.soundName = name_;
    container.author = author_;
    container.vendor = vendor_;
    container.comment = comment_;
    container.numInputs = inputs_;
    container.numOutputs = outputs_;
    container.deviceType = kind_;
    container.bankPath = bankChain_;
    container.attributes = attributes_;
    container.attributeUserValues = userValues_;
}

bool SoundInfoBuilder::CopyTo(SoundInfoRecord& record) const
{
    record.name = name_;
    record.author = author_;
    record.vendor = vendor_;
    record.comment = comment_;
    if (!color_.empty()) record.color = color_;
    record.inputs = textOf(inputs_);
    record.outputs = textOf(outputs_);
    record.banks.clear();
    for (const std::string& bank : bankChain_)
        if (!bank.empty()) record.banks.insert(bank);

    const std::set<std::string> previous = record.attributes;
    for (const std::string& word : previous) record.removeAttribute(word);
    for (const std::string& word : attributes_) record.addAttribute(word);
    record.addAttribute(KindWord(kind_));
    for (const auto& [word, value] : userValues_) record.setAttribute(word, value);

    if (!components_.empty()) {
        record.components = components_;
        record.modules.insert(components_.begin(), components_.end());
    }
    return !IsEmpty();
}
