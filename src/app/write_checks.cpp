#include "app/write_checks.h"

#include "app/archive_walk.h"
#include "platform/plat_fs.h"
#include "support/file_system.h"
#include "support/messages.h"
#include "support/reporting.h"
#include "support/string_ops.h"

namespace {

// The destination is made only after the checks: its nearest existing
// folder stands for it (the same volume, short of a mount point on the way).
bool FreeSpaceFor(const char* destination, uint64_t* bytes) {
  char folder[NameSize];
  StrCopyBounded(folder, destination, sizeof folder);
  return PlatFreeSpaceA(NearestExistingFolder(folder) ? folder : ".", bytes);
}

// Too little room: the user decides; a silent run cannot and stops.
bool GoOnWithoutRoom(InstallRun* run, const InstallerUi* ui, uint64_t needed, uint64_t free) {
  char text[FormatSize];
  char neededText[21], freeText[21];
  FormatText(text, sizeof text, MessageText(MsgSpaceShort),
             DecimalU64((needed + 999999) / 1000000, neededText), DecimalU64(free / 1000000, freeText));
  WriteRunLog(&run->log, text);
  if (run->settings.silentFromCommandLine) {
    LogError("%s", text);
    Errors.raiseExitCode(ExitWrite);
    return false;
  }
  StrAppendBounded(text, ".\n", sizeof text);
  StrAppendBounded(text, MessageText(MsgInstallAnyway), sizeof text);
  if (ui->askYesNo(MessageText(MsgError), text)) return true;
  SetRunStatus(BreakRequested);
  return false;
}

}  // namespace

uint64_t SpaceNeeded(uint64_t unpacked, int32_t entries) {
  return unpacked + (uint64_t)entries * ClusterSlack + SpaceMargin;
}

bool ReadyToWrite(InstallRun* run, const InstallerUi* ui, const char* destination) {
  ArchiveTotals totals;
  // A module without an archive goes on to the extraction, which says so.
  if (!WalkArchive(run->settings.moduleName, &totals, nullptr, nullptr)) return true;
  if (totals.volumeNotFound) {
    // The extraction asks where the volume is; a silent run of the dialogs
    // has nobody to ask and ends before writing.
    if (!run->settings.silentFromCommandLine || run->settings.answersFromInput) return true;
    LogError("The next volume is missing and a silent run cannot ask for it");
    Errors.raiseExitCode(ExitNoAnswer);
    return false;
  }
  if (!totals.complete) {
    // Data cut short is seen by the walk alone (the reader says what else
    // it met). Nothing was written, as the exit code for a damaged archive
    // tells.
    // A volume a silent run could not ask for has said so and keeps its
    // own code.
    if (Errors.exitCode == ExitNoAnswer || GetRunStatus() != Running) return false;
    LogError("%s", MessageText(MsgUnexpectedEnd));
    Errors.raiseExitCode(ExitCrc);
    return false;
  }
  if (Errors.failed() || GetRunStatus() != Running) return false;
  SetProgressTotal(totals.unpacked);
  if (run->options.noSpaceCheck) return true;
  uint64_t free;
  uint64_t needed = SpaceNeeded(totals.unpacked, totals.entries);
  if (!FreeSpaceFor(destination, &free) || free >= needed) return true;
  return GoOnWithoutRoom(run, ui, needed, free);
}
