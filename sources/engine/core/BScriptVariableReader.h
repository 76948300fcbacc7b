/*
 * Declares the reader that implements the BScriptReads interface by passing each read through a
 * BScriptControlAccess. It keeps no script state of its own, so every call looks the name up
 * afresh.
 */
#pragma once
// The engine's reads of a running script by name for a test tool, under the
// guards the script-control operations take (BScriptControlAccess).

#include "engine/face/BScriptReads.h"

class BScriptControlAccess;

class BScriptVariableReader final : public BScriptReads {
public:
    explicit BScriptVariableReader(BScriptControlAccess& access) : access_(access) {}
    BScriptVariableReader(const BScriptVariableReader&) = delete;
    BScriptVariableReader& operator=(const BScriptVariableReader&) = delete;

    // Empty when there is no script, the name is unknown, the kind does not fit or the element is
    // outside the array.
    std::optional<int32_t> ReadIntegerVariable(int32_t programIndex, int32_t scriptSlot, const std::string& name,
                                               int32_t element) override;
    std::optional<double> ReadRealVariable(int32_t programIndex, int32_t scriptSlot, const std::string& name,
                                           int32_t element) override;
    std::optional<std::string> ReadStringVariable(int32_t programIndex, int32_t scriptSlot, const std::string& name,
                                                  int32_t element) override;
    // Unlike the variable reads, this also accepts the name of an instrument element.
    std::optional<int32_t> ReadControlParameter(int32_t programIndex, int32_t scriptSlot, const std::string& control,
                                                int32_t parameter, int32_t index) override;
    std::optional<std::string> ReadControlParameterText(int32_t programIndex, int32_t scriptSlot,
                                                        const std::string& control, int32_t parameter,
                                                        int32_t index) override;

private:
    // Held by reference and not owned, so it must outlive this reader.
    BScriptControlAccess& access_;
};
