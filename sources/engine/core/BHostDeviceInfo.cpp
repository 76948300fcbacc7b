/*
 * Forwards the task queue's questions about the device to the audio host, asking afresh on each
 * call.
 */
#include "engine/core/BHostDeviceInfo.h"

#include "ab/InterfaceBase.h"

uint32_t BHostDeviceInfo::GetBufferFrames() const { return host_->getHostBufferFrames(); }

double BHostDeviceInfo::GetSampleRate() const { return double(host_->getDeviceSampleRate()); }

bool BHostDeviceInfo::IsProcessingInactive() const { return !host_->isHostProcessing(); }
