#pragma once
// Stored instruments name engine parameters (automation assignments) and
// modulation target kinds (modulation assignments, zone envelopes) by text.
// These are the reading and writing halves those records share. Id 0 means
// "none" and travels as the empty text. A name that the registry does not
// know reads as 0: the load goes on, reports the name once, and the record
// keeps the text, so that a save writes it back as it was read. An id that
// has no name is stored as the empty text and reported by the save.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class PatchStreamContext;

// The text of an unknown stored name; one pointer wide, since nearly every
// record reads a known name and keeps nothing.
class KeptName {
public:
    KeptName() = default;
    KeptName(const KeptName& other) { *this = other; }
    KeptName& operator=(const KeptName& other)
    {
        if (this != &other)
            text_ = other.text_ != nullptr ? std::make_unique<std::string>(*other.text_) : nullptr;
        return *this;
    }
    KeptName(KeptName&&) noexcept = default;
    KeptName& operator=(KeptName&&) noexcept = default;

    void Keep(std::string_view text) { text_ = text.empty() ? nullptr : std::make_unique<std::string>(text); }
    void Clear() { text_.reset(); }
    // Null when nothing is kept.
    const char* Get() const { return text_ != nullptr ? text_->c_str() : nullptr; }

private:
    std::unique_ptr<std::string> text_;
};

// The engine parameter id of a stored name.
int32_t ReadParameterName(std::string_view text, KeptName& kept, PatchStreamContext* context);
// The text to store for an engine parameter id: its name, else the kept text
// while the id is still 0, else "".
const char* ParameterNameToWrite(int32_t id, const KeptName& kept, PatchStreamContext* context);

// The modulation target kind of a stored name; older names included, their
// additive-intensity flag not kept.
int32_t ReadTargetName(std::string_view text, KeptName& kept, PatchStreamContext* context);
// As ParameterNameToWrite, for a target kind.
const char* TargetNameToWrite(int32_t kind, const KeptName& kept, PatchStreamContext* context);
