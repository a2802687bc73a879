// The installation script: the archive comment, read line by line in each
// of eight passes. Lines that are no command are ignored, so free text and
// commands share the comment.
#pragma once
#include "app/script_reader.h"
#include "ui/installer_ui.h"

// The pass numbers. They run in the order 7, 0, 3, 1, 5, 2, 6, 4.
enum ScriptPass : int {
  PassText = 0,       // Title, Text, Path
  PassTempFolder = 1, // TempMode: the folder and the question
  PassDelete = 2,     // Delete
  PassLicense = 3,    // License
  PassSetup = 4,      // Setup, after the dialog has closed
  PassPresetup = 5,   // Presetup
  PassShortcut = 6,   // Shortcut
  PassEarly = 7,      // SavePath, TempMode (the mode flag)
};

// The most text the Text commands gather for the text pane; later Text
// commands are dropped.
enum : size_t { TextPaneLimit = 1 << 20 };

// Interprets every line of the script once, carrying out the commands of
// `pass` (and Silent and Overwrite, which act in every pass). ui is the
// dialog the commands act on (null for none, as in the Setup pass); a null
// script does nothing.
void RunScriptPass(const InstallerUi* ui, const char* script, int pass);

// The destination a Path value names (NameSize bytes): relative to the
// starting folder after ".\", absolute as written, else under the Program
// Files folder; the quotes around it are dropped.
void CompleteScriptPath(const char* value, char* out);

// The license dialog's title as the License command set it ("" when it
// set none), and back to none (the start of a run, tests).
const char* ScriptLicenseTitle();
void ResetScriptState();
