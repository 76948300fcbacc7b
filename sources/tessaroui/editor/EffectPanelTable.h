#pragma once
// Which panel shows the effect of a slot: the form type name and form id by
// effect type and by the chain that hosts it. A type the chain does not offer
// gets no panel, and neither does a class no one registered.

#include <cstdint>
#include <string>

enum class EffectPanelHost : uint8_t { Output, Bus, Group, Insert, Main, Send };

struct EffectPanelChoice {
    std::string className;
    int32_t formId = 0;
    // The filter panels' subtitle (control 6); empty for the others and the
    // filters without one.
    std::string subtitle;
    // Whether control 6 takes the subtitle, or is cleared without one.
    bool setsSubtitle = false;
};

// sendEffectCount: the instrument's send slots that hold an effect; more than
// four give the send-levels panel its wider form.
// A filter (type 8) chooses by its filter type. Only registered classes.
bool ChooseEffectPanel(int32_t effectType, EffectPanelHost host, int32_t sendEffectCount, EffectPanelChoice& out,
                       int32_t filterType = 0);

// The table's row alone, registered or not.
bool LookUpEffectPanel(int32_t effectType, EffectPanelHost host, int32_t sendEffectCount, EffectPanelChoice& out,
                       int32_t filterType = 0);

// Panel kind key of an effect slot: compared by the factories on every rebuild.
int32_t EffectPanelKindKey(int32_t effectType, int32_t filterType);

// The state-variable family's filter types, whose range has gaps.
bool IsStateVariableFilter(int32_t filterType);

// The send-levels panel's form for so many send effects.
int32_t SendLevelsFormId(int32_t sendEffectCount);

bool IsPanelClassRegistered(const std::string& className);
