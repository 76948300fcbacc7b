#pragma once
// The step of a target chain that runs a modulation-shape script: the
// program's modulate block turns the chain's registers ($in, $signal and
// $intensity) into $out. The program and its tables belong to the node (the
// group module's); every voice runs it on the registers of its own chain, so
// a glide's state is the voice's.

#include "engine/units/BContModTarget.h"
#include "script/BModShapeProgram.h"

#include <string>

class BModShapeNode : public BContModTargetNode {
public:
    // Compiles the text and runs it as a newly set text runs: registers
    // reset, the init block, then the modulate block once with $signal 0 and
    // $intensity 1. A text that does not compile leaves a program without
    // blocks (the chain passes its input on); GetProgram tells why.
    // `fromEntryTable`: the text was written from an assignment's table,
    // whose values its init block stores in $c.
    explicit BModShapeNode(std::string text, bool fromEntryTable = false);

    const std::string& GetText() const { return text_; }
    bool IsFromEntryTable() const { return fromEntryTable_; }
    // The table's edited values (128) replace what the init block stored,
    // for every voice at its next tick. Only where no voice runs the script
    // meanwhile: the audio thread, or one of its tasks.
    void TakeEntryTable(const float* values);
    // The text that the script now stands for (editing thread), so that a
    // rebuild that writes it keeps this script and its voices' state.
    void SetText(std::string text) { text_ = std::move(text); }
    const BModShapeProgram& GetProgram() const { return program_; }
    bool Compiled() const { return !program_.Failed(); }

    // The registers a chain starts from: what the runs above left.
    void LoadStartRegisters(BContModTargetChain& chain) const;
    // A voice's note begins: its chain runs the note block.
    void StartNote(BContModTargetChain& chain) override;
    void Process(BContModTargetChain& chain) override;
    bool RunsEveryTick() const override { return true; }

private:
    void RunOn(BModShapeProgram::Block block, BContModTargetChain& chain) const;

    std::string text_;
    BModShapeProgram program_;
    bool fromEntryTable_ = false;
};
