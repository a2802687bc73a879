// The installation script: the archive comment, read line by line in each
// of eight passes. Lines that are no command are ignored, so free text and
// commands share the comment.
#pragma once
#include "app/installer_ui.h"
#include "support/types.h"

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

enum : int {
  ScriptFieldSize = ScriptLineSize,
  ScriptBlockLimit = 65535,  // bytes a Text or License block keeps
};

// Interprets every line of the script once, carrying out the commands of
// `pass` (and Silent and Overwrite, which act in every pass). ui is the
// dialog the commands act on (null for none, as in the Setup pass); a null
// script does nothing.
void RunScriptPass(const InstallerUi* ui, const char* script, int pass);

// One line from pos: the keyword (the whole line without a value buffer,
// else the text before the first '='), and the value after that '=' with
// %NAME% references expanded. Both buffers hold ScriptLineSize bytes; a
// longer line is cut. Returns the position after the line, or null when
// the text is exhausted at pos.
const char* ReadScriptLine(const char* pos, char* keyword, char* value, bool* hasEquals);

// The block that follows a command line (pos is just after it): the lines
// up to one that begins with '}', without a leading '{' line, each with its
// trailing spaces removed and ending in CR LF, at most ScriptBlockLimit
// bytes. Newly allocated (Release), null when memory runs out.
char* ReadScriptBlock(const char* pos);

// The next comma-separated field of a value into field (ScriptFieldSize
// bytes), with quotes removed. Returns the position of the following field,
// or null after the last one (then every further field is empty).
const char* SplitScriptField(const char* pos, char* field);
// Splits a whole value into its six fields, numbered from 0 here.
void SplitScriptFields(const char* value, char (*fields)[ScriptFieldSize], int count);

// Backslash-n becomes a line feed and a doubled backslash one backslash.
void UnescapeText(char* text);

// The destination a Path value names (NameSize bytes): relative to the
// starting folder after ".\", absolute as written, else under the Program
// Files folder; the quotes around it are dropped.
void CompleteScriptPath(const char* value, char* out);

// The license dialog's title as the License command set it ("" when it
// set none), and back to none (the start of a run, tests).
const char* ScriptLicenseTitle();
void ResetScriptState();
