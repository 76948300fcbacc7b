#pragma once
// The patch readers and writers behind the engine's exchange of state with the
// audio host: the whole multi as a host state stream, one instrument as a
// sound container. Installed once at start-up (tests install it themselves);
// installing again changes nothing.

void InstallHostStateIO();
