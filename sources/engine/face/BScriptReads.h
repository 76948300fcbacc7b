#pragma once
// What a test tool reads of a running script by name: its variables and its
// controls' parameters. The script is that of a script slot 0..4 of an
// instrument, or of the multi for a negative program index. Each read is
// empty when the script, the variable, the element or the control is not
// there. UI thread.

#include <cstdint>
#include <optional>
#include <string>

class BScriptReads {
public:
    // `element` picks an array's element; scalars ignore it.
    virtual std::optional<int32_t> ReadIntegerVariable(int32_t programIndex, int32_t scriptSlot,
                                                       const std::string& name, int32_t element) = 0;
    virtual std::optional<double> ReadRealVariable(int32_t programIndex, int32_t scriptSlot, const std::string& name,
                                                   int32_t element) = 0;
    virtual std::optional<std::string> ReadStringVariable(int32_t programIndex, int32_t scriptSlot,
                                                          const std::string& name, int32_t element) = 0;
    // The control is a variable of the script by its name (any letter case),
    // else one of the instrument's own elements ("$inst_icon_id" ...);
    // `parameter` the control parameter's id, `index` that of an indexed one.
    // What the script answers for a parameter that does not apply is its own.
    virtual std::optional<int32_t> ReadControlParameter(int32_t programIndex, int32_t scriptSlot,
                                                        const std::string& control, int32_t parameter,
                                                        int32_t index) = 0;
    virtual std::optional<std::string> ReadControlParameterText(int32_t programIndex, int32_t scriptSlot,
                                                                const std::string& control, int32_t parameter,
                                                                int32_t index) = 0;

protected:
    ~BScriptReads() = default;
};
