// What the installation actions need from the system, one implementation
// per platform (app/posix, app/win32). The rules around these calls (which
// program, when to wait, which name) are platform-neutral and live in the
// callers.
#pragma once
#include "support/types.h"

// The Program Files folder (NameSize bytes); false when it is not known.
bool AppProgramFilesDir(char* out, size_t size);

// The store of saved destinations (SavePath), keyed by RegistryValueName.
// Load fails when nothing is stored under the name or the stored text does
// not fit `size` bytes with its terminator.
bool AppLoadSavedValue(const char* valueName, char* out, size_t size);
bool AppStoreSavedValue(const char* valueName, const char* value);

// A started program. handle is the process (handle or id); 0 when the
// system gave none.
struct AppProcess {
  intptr_t handle;
  // Set by AppWaitForExit once the process has ended: its exit code, or -1
  // when the system cannot tell.
  int32_t exitCode;
};
// Starts file with the parameters (may be empty) and the verb (null, or
// "Install" for setup information files). allowErrorUi lets the system
// show its own error dialogs (Windows). False when nothing was started.
bool AppStartProgram(const char* file, const char* parameters, const char* verb,
                     bool allowErrorUi, AppProcess* process);
// Waits until the process is ready for input, at most ms milliseconds.
void AppWaitForInputIdle(const AppProcess* process, uint32_t ms);
// Waits at most ms milliseconds for the process to end; true once it has.
bool AppWaitForExit(AppProcess* process, uint32_t ms);
// Removes one pending window message without dispatching it (Windows).
void AppDropOneMessage();
void AppReleaseProcess(AppProcess* process);
// The file part names a program that runs by itself, so that no pause is
// needed after starting it (".exe" on Windows; an executable file on Linux).
bool AppIsProgramFile(const char* file);

// Schedules a file that could not be deleted for deletion at the next
// restart (Windows NT; nothing elsewhere).
void AppDeleteAtRestart(const char* name);

// Kinds of shortcut folders, by the first letter of the Shortcut command.
enum ShortcutFolder : int { FolderDesktop, FolderPrograms, FolderStartMenu, FolderStartup };
// The current user's folder of that kind (NameSize bytes); false when the
// system does not know it.
bool SpecialFolderPath(char* out, ShortcutFolder kind);
// The extension of shortcut files (".lnk" on Windows, ".desktop" on Linux).
const char* ShortcutExtension();
// Writes a shortcut at path; description, arguments and icon may be null.
bool CreateShortcut(const char* target, const char* path, const char* description,
                    const char* arguments, const char* iconFile);
// Tells the shell that the contents of the folder have changed.
void NotifyFolderChanged(const char* folder);

// Creates a folder for this run alone: 0 made (only this user may enter it
// where the system knows owners), 1 something of that name exists already,
// 2 any other failure.
int AppCreatePrivateFolder(const char* name);

// Ctrl-C (a console's break) stops the run: it only sets the run status to
// BreakRequested, which the run and the extraction check. A second break
// ends the process as the system would.
void AppInstallBreakHandler();
