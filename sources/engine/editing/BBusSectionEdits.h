/*
 * Changes and reads bus state kept in the program itself, so nothing is cached here. Each setter
 * finds the program and writes it under its slot's guard, directly or through SetSectionFlag; the
 * const reads take no guard. A missing program makes a setter do nothing.
 */
#pragma once
// The bus section's edits and meter reads of an instrument's sixteen buses.

#include "engine/face/BBusSection.h"

class BModelServices;
class BProcessingLocks;

class BBusSectionEdits final : public BBusSection {
public:
    BBusSectionEdits(BModelServices& model, BProcessingLocks& locks) : model_(model), locks_(locks) {}

    void SetSectionFlag(int32_t programIndex, int32_t kind, uint8_t value) override;
    void SetBusSectionFlag(int32_t programIndex, uint8_t value) override;
    void SelectBus(int32_t programIndex, int32_t bus) override;
    void SetBusSolo(int32_t programIndex, bool on) override;
    void SetEditAllBuses(int32_t programIndex, bool on) override;
    bool SetBusName(int32_t programIndex, int32_t bus, const std::string& name) override;
    int32_t GetBusLevels(int32_t programIndex, int32_t bus, float* levels) const override;
    bool IsBusActive(int32_t programIndex, int32_t bus) const override;

private:
    // Both are held by reference, so they must outlive this object.
    BModelServices& model_;
    BProcessingLocks& locks_;
};
