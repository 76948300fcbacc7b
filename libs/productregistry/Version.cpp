#include "productregistry/Version.h"

#include <array>
#include <charconv>

namespace OV::VT3 {

namespace {

constexpr std::string_view kSeparators = ".-_/ ";

class VersionScanner {
public:
    explicit VersionScanner(std::string_view text) : text_(text) {}

    Version scan()
    {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t'))
            ++at_;
        if (!number())
            return result();
        while (at_ < text_.size() && isSeparator(text_[at_])) {
            const size_t before = at_++;
            if (!number()) {
                at_ = before;
                break;
            }
        }
        while (at_ < text_.size() && isSeparator(text_[at_]))
            ++at_;
        suffix();
        return result();
    }

private:
    static bool isSeparator(char c) { return kSeparators.find(c) != std::string_view::npos; }

    bool number()
    {
        uint32_t value = 0;
        const char* begin = text_.data() + at_;
        const char* end = text_.data() + text_.size();
        const auto [stop, error] = std::from_chars(begin, end, value);
        if (error != std::errc() || stop == begin)
            return false;
        at_ += static_cast<size_t>(stop - begin);
        if (count_ < parts_.size())
            parts_[count_] = value;
        ++count_;
        return true;
    }

    // "(R3)" or "(C3)": its number is one more part, taken as soon as it is read.
    void suffix()
    {
        if (text_.substr(at_, 2) != "(R" && text_.substr(at_, 2) != "(C")
            return;
        at_ += 2;
        number();
    }

    Version result() const
    {
        Version version(parts_[0], parts_[1], parts_[2]);
        if (count_ >= 4) {
            version.buildPart = parts_[3];
            version.fourParts = true;
        }
        return version;
    }

    std::string_view text_;
    size_t at_ = 0;
    std::array<uint32_t, 4> parts_{};
    size_t count_ = 0;
};

} // namespace

Version Version::parse(std::string_view text)
{
    return VersionScanner(text).scan();
}

std::string Version::toString(int parts) const
{
    const uint32_t values[] = {majorPart, minorPart, patchPart, buildPart};
    const int count = parts < 1 ? 1 : (parts > 4 ? 4 : parts);
    std::string text = std::to_string(values[0]);
    for (int i = 1; i < count; ++i) {
        text += '.';
        text += std::to_string(values[i]);
    }
    return text;
}

bool VersionRange::contains(const Version& version) const
{
    return (min.isUnset() || !(version < min)) && (max.isUnset() || !(max < version));
}

bool VersionRange::normalize()
{
    if (!min.isUnset() && !max.isUnset() && max < min) {
        *this = VersionRange();
        return false;
    }
    return true;
}

void VersionRange::setMin(const Version& version)
{
    min = version;
    if (!max.isUnset() && max < min)
        max = min;
}

void VersionRange::setMax(const Version& version)
{
    max = version;
    if (!max.isUnset() && max < min)
        min = max;
}

} // namespace OV::VT3
