#pragma once
// The ids one control list holds, kept up to date as elements come, go and
// are renamed, so that the list's checks need not read every element again:
// how many elements hold each id, and per stem the numbers the ids ending in
// one carry ("Knob12" gives 12 under "Knob"). One list's index is used on
// the thread that edits the list.

#include "scrivo-common/data/Object.h"
#include "scrivo-common/data/ScalarObject.h"

#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace ov::scrivo::data {
class VectorObject;
}

namespace ov::scrivo::tessaro_designer {

struct DesignerTypes;

// The "id" of a control element's "common", or null.
std::shared_ptr<data::StringObject> controlElementId(const DesignerTypes& types,
                                                     const std::shared_ptr<data::Object>& element);

class ControlIdIndex {
public:
    // Reads the list's elements and follows its changes from then on.
    ControlIdIndex(const DesignerTypes& types, data::VectorObject& vector);

    // Whether it still indexes this list (not another made at its address).
    bool indexes(const data::VectorObject& vector) const;
    bool holds(const data::Object& element) const { return idOf_.count(&element) != 0; }
    bool isHeld(const std::string& id) const { return holders_.count(id) != 0; }
    // Whether two elements hold one id.
    bool hasRepeats() const { return repeated_ != 0; }
    // The element's id read again; the one it held before, if any.
    std::optional<std::string> reread(const std::shared_ptr<data::Object>& element);
    void restore(const data::Object& element, const std::optional<std::string>& id);
    // The number after the consecutive run that starts at the lowest of
    // {0, the numbers under the stem}.
    long long nextNumber(const std::string& stem);

private:
    struct Numbers {
        std::map<long long, int> held;
        std::optional<long long> next;
    };
    void onChange(const std::shared_ptr<data::Object>& element, bool added);
    void add(const data::Object& element, const std::string& id);
    void remove(const data::Object& element);
    void count(const std::string& id, int step);
    void countNumber(const std::string& stem, long long number, int step);

    const DesignerTypes& types_;
    std::weak_ptr<data::Object> vector_;
    std::unordered_map<const data::Object*, std::string> idOf_;
    std::unordered_map<std::string, int> holders_;
    int64_t repeated_ = 0;
    std::unordered_map<std::string, Numbers> numbers_;
    boost::signals2::scoped_connection connection_;
};

} // namespace ov::scrivo::tessaro_designer
