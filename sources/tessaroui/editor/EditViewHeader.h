#pragma once
// What the edit view asks of the instrument header at its top: that it knows
// it sits in the editor, which instrument it shows, and a refresh from the
// engine. The rack's full header implements it. UI thread only.

#include <cstdint>

class EditViewHeader {
public:
    virtual void SetInEditor(bool inEditor) = 0;
    virtual void SetProgramIndex(int32_t programIndex) = 0;
    virtual void RefreshFromEngine() = 0;

protected:
    ~EditViewHeader() = default;
};
