/*
 * Tracks which id each element of one list holds and derives from that the repeats and the next
 * number for a stem. The constructor reads the list once, then the list's signal drives onChange;
 * both end in add or remove, which pass through count to countNumber. A rename inside an element
 * does not come by that signal handler's cases, so the caller has to use reread, and restore to
 * take it back. The lists of held numbers and the cached next number must change together.
 */
#include "scrivo-common/designer/ControlIdIndex.h"

#include "scrivo-common/data/StructObject.h"
#include "scrivo-common/data/VariantObject.h"
#include "scrivo-common/data/VectorObject.h"
#include "scrivo-common/designer/DesignerTypes.h"

#include <boost/lexical_cast/try_lexical_convert.hpp>

#include <algorithm>

namespace ov::scrivo::tessaro_designer {

using namespace ov::scrivo::data;

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Each stem without trailing digits under which the id is a number: its
// trailing digits, and those with the sign before them.
template <class Take>
void forEachNumber(const std::string& id, Take&& take)
{
    // Knob-12 counts as 12 under Knob- and as -12 under Knob, since either stem followed by that
    // number spells the same id. In 1-2 the sign follows a digit, so only 2 under 1- is taken.
    // Digits too large for a long long are left out.
    size_t digits = id.size();
    while (digits > 0 && isDigit(id[digits - 1]))
        --digits;
    if (digits == id.size())
        return;
    long long number = 0;
    if (boost::conversion::try_lexical_convert(id.substr(digits), number))
        take(id.substr(0, digits), number);
    if (digits > 0 && (id[digits - 1] == '-' || id[digits - 1] == '+') &&
        (digits == 1 || !isDigit(id[digits - 2])) &&
        boost::conversion::try_lexical_convert(id.substr(digits - 1), number))
        take(id.substr(0, digits - 1), number);
}

} // namespace

std::shared_ptr<StringObject> controlElementId(const DesignerTypes& types, const std::shared_ptr<Object>& element)
{
    if (element == nullptr || element->type() != types.controlType)
        return nullptr;
    // The type test above is what allows the static cast. Field names are looked up with position
    // first, because find throws for a name the structure lacks.
    const auto control = objectCast<StructObject>(static_cast<const VariantObject&>(*element).value());
    if (control == nullptr || !control->structType()->position("common"))
        return nullptr;
    const auto common = objectCast<StructObject>(control->find("common"));
    if (common == nullptr || !common->structType()->position("id"))
        return nullptr;
    return common->findString("id");
}

// The weak pointer lets indexes tell this list from a later one at the same address. A reference
// to types is kept, so types must outlive the index.
ControlIdIndex::ControlIdIndex(const DesignerTypes& types, VectorObject& vector)
    : types_(types), vector_(vector.weak_from_this())
{
    for (uint64_t i = 0; i < vector.size(); ++i)
        onChange(vector.at(i), true);
    // The handler holds this and a bare pointer to the list; the scoped connection cuts it off
    // when the index goes.
    connection_ = vector.modified.connect([this, list = &vector](const VectorObject::ModificationData& change) {
        switch (change.kind) {
        case VectorObject::ModificationKind::Inserted: onChange(change.object, true); break;
        case VectorObject::ModificationKind::Removed: onChange(change.object, false); break;
        // The signal carries the element that left; the one that took its place is read from the
        // list.
        case VectorObject::ModificationKind::Replaced:
            onChange(change.object, false);
            onChange(list->at(change.index), true);
            break;
        case VectorObject::ModificationKind::Reset: break;
        }
    });
}

bool ControlIdIndex::indexes(const VectorObject& vector) const
{
    return vector_.lock().get() == &vector;
}

void ControlIdIndex::onChange(const std::shared_ptr<Object>& element, bool added)
{
    if (element == nullptr)
        return;
    if (!added) {
        remove(*element);
        return;
    }
    if (const auto id = controlElementId(types_, element))
        add(*element, id->value());
}

// Returns the id recorded so far, which the caller needs for restore if the new one is refused. An
// element that no longer has an id ends up not held.
std::optional<std::string> ControlIdIndex::reread(const std::shared_ptr<Object>& element)
{
    std::optional<std::string> before;
    if (const auto held = idOf_.find(element.get()); held != idOf_.end())
        before = held->second;
    remove(*element);
    if (const auto id = controlElementId(types_, element))
        add(*element, id->value());
    return before;
}

void ControlIdIndex::restore(const Object& element, const std::optional<std::string>& id)
{
    remove(element);
    if (id)
        add(element, *id);
}

// The element must not be held yet: emplace would keep its old id while the new one is still
// counted. That is why reread and restore call remove first.
void ControlIdIndex::add(const Object& element, const std::string& id)
{
    idOf_.emplace(&element, id);
    count(id, 1);
}

void ControlIdIndex::remove(const Object& element)
{
    const auto held = idOf_.find(&element);
    if (held == idOf_.end())
        return;
    // The recorded id is taken out, not the element's present one, which may have changed. It is
    // counted down before the erase because count gets a reference to the string stored in that
    // entry.
    count(held->second, -1);
    idOf_.erase(held);
}

void ControlIdIndex::count(const std::string& id, int step)
{
    int& holders = holders_[id];
    // repeated_ is the number of holders beyond the first, summed over the ids: three elements
    // with one id make 2, and removing one of them makes 1.
    if (step > 0 ? holders >= 1 : holders >= 2)
        repeated_ += step;
    holders += step;
    if (holders == 0)
        holders_.erase(id);
    forEachNumber(id, [&](const std::string& stem, long long number) { countNumber(stem, number, step); });
}

void ControlIdIndex::countNumber(const std::string& stem, long long number, int step)
{
    Numbers& numbers = numbers_[stem];
    // Taken before the new number is entered, so that it can be compared with the old start of the
    // run.
    const long long lowest = std::min(0LL, numbers.held.empty() ? 0LL : numbers.held.begin()->first);
    int& held = numbers.held[number];
    held += step;
    if (held == 0) {
        numbers.held.erase(number);
        // A number below next was part of the run, so its loss leaves a gap and next is worked out
        // again on demand. Losing one above next changes nothing.
        if (numbers.next && number < *numbers.next)
            numbers.next.reset();
        return;
    }
    if (step < 0 || held != 1 || !numbers.next)
        return;
    // A new lowest number starts the run elsewhere; the next one lengthens it.
    if (number < lowest)
        numbers.next.reset();
    else if (number == *numbers.next)
        while (*numbers.next == 0 || numbers.held.count(*numbers.next) != 0)
            ++*numbers.next;
}

// Zero counts as taken even if no id has it, so an unused stem starts at 1. With 1, 2 and 5 held
// the result is 3; with only -3 held the run starts there and the result is -2.
long long ControlIdIndex::nextNumber(const std::string& stem)
{
    Numbers& numbers = numbers_[stem];
    if (!numbers.next) {
        long long n = numbers.held.empty() ? 0 : std::min(0LL, numbers.held.begin()->first);
        while (n + 1 == 0 || numbers.held.count(n + 1) != 0)
            ++n;
        numbers.next = n + 1;
    }
    return *numbers.next;
}

} // namespace ov::scrivo::tessaro_designer
