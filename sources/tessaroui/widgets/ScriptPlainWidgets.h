#pragma once
// The script panel's widgets that only add the pointer rule to their base: the
// knob, the value edit, the label and text edit (a label is a text edit the
// builder makes read-only), the waveform and the wavetable.

#include "tessaroui/widgets/ComboKnob.h"
#include "tessaroui/widgets/ScriptPointerShield.h"
#include "tessaroui/widgets/SmoothWFDisplay.h"
#include "tessaroui/widgets/ValueEditEx.h"
#include "tessaroui/widgets/WaveTableDisplay.h"

#include "vux/core/src/controls/TextEditControl.h"

class ScriptKnob : public ScriptPointerShield<ComboKnob> {};

class ScriptValueEdit : public ScriptPointerShield<ValueEditEx> {};

class ScriptLabelControl : public ScriptPointerShield<OV::VUX::TextEditControl> {};

class ScriptTextEdit : public ScriptPointerShield<OV::VUX::TextEditControl> {};

class ScriptWaveFormDisplay : public ScriptPointerShield<SmoothWFDisplay> {};

class ScriptWaveTableDisplay : public ScriptPointerShield<WaveTableDisplay> {};
