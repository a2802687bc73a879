// What the run checks before the first file is written, so that a
// download cut short or a disk too small changes nothing: every header of
// the archive read to its end through every volume (no data decoded), and
// the destination's free space against the unpacked size.
#pragma once
#include "app/install_state.h"
#include "ui/installer_ui.h"

// Room kept beyond the unpacked size: a file's last cluster is rarely full.
enum : uint64_t { ClusterSlack = 4096, SpaceMargin = 1 << 20 };

// The bytes the archive needs on disk: its unpacked size, a cluster per
// entry, and a fixed margin.
uint64_t SpaceNeeded(uint64_t unpacked, int32_t entries);

// True when the extraction may begin. False when the archive is damaged or
// incomplete (said by the reader; exit code 3), or the destination has too
// little room and the user does not want to go on (the run is stopped) or
// cannot be asked (silent; exit code 5). --no-space-check skips the room.
bool ReadyToWrite(InstallRun* run, const InstallerUi* ui, const char* destination);
