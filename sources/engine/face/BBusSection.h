#pragma once
// The bus section's instrument state: the shown and selected bus, solo,
// edit-all, the buses' names and what their meters read, and which sections
// of the edit view are open. UI thread.

#include <cstdint>
#include <string>

class BBusSection {
public:
    // The edit view's sections, in the order of BProgram::SectionFlag.
    enum SectionKind : int32_t { kSectionBuses = 1, kSectionInsert, kSectionSend, kSectionMain, kSectionModulation };
    // Whether a section of the instrument's edit view is open, kept with the
    // instrument; any other kind changes nothing. The section bars and the
    // effect chains write through here, under the slot's guard like the other
    // edits.
    virtual void SetSectionFlag(int32_t programIndex, int32_t kind, uint8_t value) = 0;
    // The buses' section.
    virtual void SetBusSectionFlag(int32_t programIndex, uint8_t value) = 0;
    // The bus the bus section shows and its chain edits; a bus outside 0..15
    // changes nothing. Under "Bus Solo" the new bus is the one heard.
    virtual void SelectBus(int32_t programIndex, int32_t bus) = 0;
    // "Bus Solo": the other fifteen buses fall silent while it is on.
    virtual void SetBusSolo(int32_t programIndex, bool on) = 0;
    // "Edit All Buses": an edit of the selected bus reaches all sixteen.
    virtual void SetEditAllBuses(int32_t programIndex, bool on) = 0;
    // False for a bus outside 0..15 or a missing instrument.
    virtual bool SetBusName(int32_t programIndex, int32_t bus, const std::string& name) = 0;
    // The 16 channel levels of bus 0..15; a negative bus gives the
    // instrument's own output. -1 for an empty slot or a bus past 15, else 16.
    virtual int32_t GetBusLevels(int32_t programIndex, int32_t bus, float* levels) const = 0;
    // Whether a group of the instrument sends to insert bus `bus` (0..15); the meters read only those.
    virtual bool IsBusActive(int32_t programIndex, int32_t bus) const = 0;

protected:
    ~BBusSection() = default;
};
