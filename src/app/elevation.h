// Installing where this process may not write. The Windows module runs as
// the user who started it (no shield prompt for installers that do not need
// one); a standard user cannot write into Program Files. Before anything is
// written the run tries to make a file where the destination will be and,
// when it cannot, either restarts itself elevated (all users) or moves the
// destination into the user's own programs folder (this user only). The
// Linux module has no elevation: it installs where the user can write, or
// says why not.
#pragma once
#include "app/install_state.h"
#include "ui/installer_ui.h"

// What the user answered when asked (ElevationAsk), or nothing yet.
enum ElevationAnswer : int32_t { AnswerNone, AnswerAllUsers, AnswerCurrentUser, AnswerCancel };

enum ElevationAction : int32_t {
  ElevationGoOn,       // write into the destination as it is
  ElevationAsk,        // ask the user, then decide again with the answer
  ElevationRestart,    // run again elevated with --dest=, end with its code
  ElevationPerUser,    // the destination moves to the user's programs folder
  ElevationCannot,     // silent without a switch: nothing written, exit code 9
  ElevationCancelled,  // the user cancelled: exit code 255
};

struct ElevationFacts {
  bool canWrite;           // the probe made and removed a file there
  bool elevated;           // the process holds administrator rights already
  bool silent;             // nobody is there to ask
  bool allUsersSwitch;     // --all-users
  bool currentUserSwitch;  // --current-user (wins over --all-users)
  ElevationAnswer answer;
};

ElevationAction DecideElevation(const ElevationFacts& facts);

// The destination in the user's own programs folder: the part of it under
// programFiles (compared without case) below userPrograms, or, for a
// destination elsewhere, its last name there. False when it does not fit
// `size` bytes or the destination has no name to keep.
bool PerUserDestination(const char* destination, const char* programFiles, const char* userPrograms,
                        char* out, size_t size);

// Whether a file can be made in the destination, or where it does not exist
// yet, in its nearest existing folder: a uniquely named file is created
// there and removed. Asks the file system itself, which alone knows
// (permissions, a read-only volume, a policy); no rights are guessed.
bool CanCreateFilesIn(const char* destination);

// The run's step before it writes (Windows; the Linux module goes on at
// once). True: go on into `destination` (NameSize bytes), which may have
// moved to the per-user folder (the dialog shows it). False: the run ends
// here; with *elevatedExit >= 0 an elevated run did the installation and
// this process ends with its code, otherwise the exit code and the status
// are set (9 silent without a switch or a restart that failed, 255
// cancelled or refused).
bool MayWriteDestination(InstallRun* run, const InstallerUi* ui, char* destination,
                         int32_t* elevatedExit);
