// The installation script read once into a plan. The archive comment is
// taken apart here, line by line, and nothing acts while it is read: what
// the commands ask for is kept in script order, and the installation run
// carries it out pass by pass (script.h), in the order 7, 0, 3, 1, 5, 2, 6,
// 4. Parsing reads nothing but the text and the expansion it is given.
#pragma once
#include "app/script_reader.h"
#include "support/growable_array.h"

// The pass numbers. They run in the order 7, 0, 3, 1, 5, 2, 6, 4.
enum ScriptPass : int {
  PassText = 0,        // Title, Text, Path
  PassTempFolder = 1,  // TempMode: the folder and the question
  PassDelete = 2,      // Delete
  PassLicense = 3,     // License
  PassSetup = 4,       // Setup, after the dialog has closed
  PassPresetup = 5,    // Presetup
  PassShortcut = 6,    // Shortcut
  PassEarly = 7,       // SavePath, TempMode (the mode flag)
};

// The most text the Text commands gather for the text pane; later Text
// commands are dropped.
enum : size_t { TextPaneLimit = 1 << 20 };

// The commands a pass acts on. Text and License are gathered into the plan
// itself while it is read; ExtSign is recognised and does nothing.
enum ScriptCommand : uint8_t {
  StepDelete,
  StepTitle,
  StepPath,
  StepSilent,     // acts in every pass
  StepOverwrite,  // acts in every pass
  StepSetup,
  StepTempMode,   // pass 7 (the flag) and pass 1 (folder and question)
  StepPresetup,
  StepShortcut,
  StepSavePath,
};

// One command line of the script.
struct ScriptStep {
  ScriptCommand command;
  // Silent and Overwrite: the first character of the expanded value (0 for
  // none), which is all they look at.
  char mode;
  // Where the value, as written, begins in InstallPlan::values; -1 for a
  // command that takes none.
  int32_t value;
};

// Everything the script asks for. Owns its texts; not copyable.
struct InstallPlan {
  // The command lines the passes act on, in script order (block lines
  // included: a line inside a Text or License block is read as a command
  // too). Each pass walks all of them: Silent and Overwrite act in every
  // pass, so the last such command before a pass's own ones decides.
  GrowableArray<ScriptStep> steps;
  // The steps' values, each ending in NUL, as written in the script. They
  // are expanded when a pass uses them (StepValue): a value costs no more
  // than its line, however far its %NAME% references would grow it.
  GrowableArray<char> values;
  // The expansion the plan was read with, also used by StepValue.
  ScriptExpand expand = nullptr;
  // What the Text commands gathered, joined by "<br>" and at most
  // TextPaneLimit bytes; null when there was none. Owned.
  char* text = nullptr;
  // The block of the last License command; null without License. Owned.
  char* licenseText = nullptr;
  // The last non-empty License= value; "" when no License had one.
  char licenseTitle[ScriptLineSize] = {};

  InstallPlan() = default;
  InstallPlan(const InstallPlan&) = delete;
  InstallPlan& operator=(const InstallPlan&) = delete;
  ~InstallPlan() { release(); }
  // Back to the empty plan of a run without a script.
  void release();
};

// Reads the NUL-terminated script into plan (replacing what it held), with
// values expanded by `expand` (as written when null). False when memory ran
// out; the plan is then empty.
bool ParseScript(const char* script, ScriptExpand expand, InstallPlan* plan);

// A step's value, expanded as the plan was read, into out (ScriptLineSize
// bytes); "" for a step without one.
void StepValue(const InstallPlan& plan, const ScriptStep& step, char* out);
