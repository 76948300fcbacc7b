#pragma once
// The user's consent to anonymous usage data: an explicit choice, stored at
// once in the settings ("zelk-allow-transfer"); without one nothing is sent.

bool IsUsageDataEnabled();
void SetUsageDataEnabled(bool enabled);
