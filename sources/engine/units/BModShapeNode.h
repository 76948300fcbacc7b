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
    explicit BModShapeNode(std::string text);

    const std::string& GetText() const { return text_; }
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
};
