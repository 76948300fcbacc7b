#pragma once
// The entries of a list-based menu. The tree that holds them (MenuDataTreeNode)
// gives each its place; an entry knows only what it shows and what it runs.

#include <cstdint>
#include <functional>
#include <string>

namespace OV::VUX::DETAIL {

class MenuEntry {
public:
    static constexpr int32_t kCommon = 1;
    static constexpr int32_t kSubMenu = 2;
    static constexpr int32_t kSeparator = 3;
    static constexpr int32_t kCheckbox = 4;

    static constexpr int32_t kCommandId = 0;
    static constexpr int32_t kUserValue = 1;

    virtual ~MenuEntry() = default;
    virtual int32_t getKind() const = 0;

    // A command id sits in the low half with the high half zero.
    void setCommandId(int32_t commandId)
    {
        id = static_cast<int64_t>(static_cast<uint32_t>(commandId));
        idKind = kCommandId;
    }
    void setUserValue(int64_t value)
    {
        id = value;
        idKind = kUserValue;
    }
    int32_t getCommandId() const { return static_cast<int32_t>(static_cast<uint32_t>(id)); }

    int64_t id = 0;
    int32_t idKind = kCommandId;
    bool enabled = true;
    // Keyboard navigation skips entries that are disabled or not selectable.
    bool selectable = true;
    std::string secondaryText;
    std::function<void()> action;
};

class CommonMenuEntry : public MenuEntry {
public:
    CommonMenuEntry() = default;
    explicit CommonMenuEntry(std::string text, int32_t commandId = 0) : label(std::move(text))
    {
        setCommandId(commandId);
    }
    int32_t getKind() const override { return kCommon; }

    std::string label;
};

// Its children in the tree are the sub-menu's entries.
class SubMenuMenuEntry : public CommonMenuEntry {
public:
    using CommonMenuEntry::CommonMenuEntry;
    int32_t getKind() const override { return kSubMenu; }
};

class SeparatorMenuEntry : public MenuEntry {
public:
    SeparatorMenuEntry()
    {
        enabled = false;
        selectable = false;
    }
    int32_t getKind() const override { return kSeparator; }
};

class CheckboxMenuEntry : public CommonMenuEntry {
public:
    using CommonMenuEntry::CommonMenuEntry;
    CheckboxMenuEntry(std::string text, int32_t commandId, bool isChecked)
        : CommonMenuEntry(std::move(text), commandId), checked(isChecked)
    {
    }
    int32_t getKind() const override { return kCheckbox; }

    bool checked = false;
};

} // namespace OV::VUX::DETAIL
