#pragma once
// The trait of a performance view's control lists: a control that comes in
// with an id already used, or with the default id, is given a fresh one, and
// editing an id to one another control holds is refused.

#include "scrivo-common/data/VectorTraits.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ov::scrivo::tessaro_designer {

struct DesignerTypes;
class ControlIdIndex;

// Whether a control id, as it is, follows the rule of "ControlId": letters,
// digits and underscores only (no "/", no blanks, not empty).
bool isValidControlId(std::string_view id);

class ControlIdTrait final : public data::VectorTrait {
public:
    // The schema outlives the trait.
    explicit ControlIdTrait(const DesignerTypes* designerTypes);
    ~ControlIdTrait() override;

    uint64_t initialSize() const override { return 0; }
    uint64_t minSize() const override { return 0; }
    uint64_t maxSize() const override { return std::numeric_limits<uint64_t>::max(); }
    // Always false: the ids are this list's to keep.
    bool check(data::VectorObject& vector, const std::shared_ptr<data::Object>& changed) const override;

    // The base without its trailing digits, numbered after the ids in the
    // list that start with it: Knob1 and Knob2 held give Knob3.
    std::string freshId(const data::VectorObject& vector, const std::string& base) const;

private:
    // The list's index, made at its first check.
    ControlIdIndex& indexOf(const data::VectorObject& vector) const;

    const DesignerTypes* designerTypes_;
    // By list; those of lists gone are dropped as the map grows.
    mutable std::mutex indexesMutex_;
    mutable std::unordered_map<const data::VectorObject*, std::unique_ptr<ControlIdIndex>> indexes_;
    mutable size_t sweepAt_ = 64;
    data::LiveCount<ControlIdTrait> count_;
};

} // namespace ov::scrivo::tessaro_designer
