#pragma once
// The last row of a section's modulation rows (form 29): its menu lists the
// modulation sources, and a choice adds a modulation of the section's
// default target from it (a new internal modulator, an external source, or
// one more target of an existing modulator), one undo step. A section
// without a default target greys the menu out: a modulation of target 0
// would only hold a slot. One subclass per section. UI thread only.

#include "tessaroui/editor/InstEditModule.h"

#include <cstdint>

class ButtonMenuControlWrapper;

namespace OV::VUX {
class PopupMenu;
}

class GroupRouterAddModule : public InstEditModule {
public:
    static constexpr int32_t kFormId = 29;
    static constexpr int32_t kMenuId = 23;
    static constexpr const char* kNoTargetsLeft = "No more modulation targets left for this Modulator!";

    void initialize() override;
    void RefreshFromEngine() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    // Which object of the section a new modulation aims at: the effect or
    // modulator slot, -1 for the group's own parameters.
    virtual int32_t GetTargetObject() const = 0;
    // The modulation target a new modulation takes; 0 for none.
    virtual int32_t GetDefaultTarget() const = 0;
    // The menu's chosen source applied; the menu that holds the choice, null
    // when none does.
    OV::VUX::PopupMenu* AddModulationAssignment();

protected:
    // The whole source tree; the cycle check leaves out what the target modulator reaches.
    virtual void FillSourceMenu(OV::VUX::PopupMenu& menu);

private:
    void applyCommand(int32_t command);

    ButtonMenuControlWrapper* menu_ = nullptr;
};

class GroupRouterAddModuleSource : public GroupRouterAddModule {
public:
    static constexpr const char* kTypeName = "GroupRouterAddModuleSource";
    int32_t GetTargetObject() const override { return -1; }
    int32_t GetDefaultTarget() const override { return 6; }
};

class GroupRouterAddModuleAmp : public GroupRouterAddModule {
public:
    static constexpr const char* kTypeName = "GroupRouterAddModuleAmp";
    int32_t GetTargetObject() const override { return -1; }
    int32_t GetDefaultTarget() const override { return 2; }
};

// The group's edited insert-effect slot; the target by the effect's type.
class GroupRouterAddModuleFX : public GroupRouterAddModule {
public:
    static constexpr const char* kTypeName = "GroupRouterAddModuleFX";
    int32_t GetTargetObject() const override;
    int32_t GetDefaultTarget() const override;
};

// The modulator in the row's slot (its location kind); the target by the
// modulator's kind. An envelope takes external sources only.
class GroupRouterAddModuleIntMod : public GroupRouterAddModule {
public:
    static constexpr const char* kTypeName = "GroupRouterAddModuleIntMod";
    int32_t GetTargetObject() const override { return GetLocationKind(); }
    int32_t GetDefaultTarget() const override;

protected:
    void FillSourceMenu(OV::VUX::PopupMenu& menu) override;
};
