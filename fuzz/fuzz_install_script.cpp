// The installation script and the text pane's conversions on arbitrary
// comments: the passes that only read and set state (early, text, license),
// the field splitting, path completion and program-line parsing of every
// line, and both HTML conversions. Passes that act on the system (Delete,
// Setup, Presetup, Shortcut, the temporary folder) are not run.
#include <stdint.h>
#include <string.h>

#include "support/process_state.h"
#include "ui/installer_ui.h"
#include "app/run_program.h"
#include "app/script.h"
#include "support/memory.h"
#include "ui/html_text.h"

namespace {

char Destination[NameSize];
void Ignore(const char*) {}
void SetDestination(const char* folder) {
  strncpy(Destination, folder, NameSize - 1);
  Destination[NameSize - 1] = 0;
}
void GetDestination(char* out) { memcpy(out, Destination, NameSize); }
void Enable(bool) {}
bool No(const char*, const char*) { return false; }
bool Yes() { return true; }
void Ended(const char*) {}
bool Hide() { return false; }
void Show() {}

const InstallerUi Quiet = {Ignore, Ignore, SetDestination, Ignore, GetDestination,
                           Enable, No,     No,             Yes,    Ignore,
                           Ignore, Ended,  Hide,           Show};

void ConvertText(const char* text) {
  char* plain = TextPaneFallback(text);
  Release(plain);
  plain = HtmlToPlain(text);
  Release(plain);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 200000) return 0;
  char* script = (char*)Allocate(size + 1);
  if (!script) return 0;
  memcpy(script, data, size);
  script[size] = 0;

  ResetInstallState();
  ResetScriptState();
  RunScriptPass(&Quiet, script, PassEarly);
  Settings.savePath = false;  // no reading of the user's saved destinations
  RunScriptPass(&Quiet, script, PassText);
  RunScriptPass(&Quiet, script, PassLicense);
  if (Settings.textHtml) ConvertText(Settings.textHtml);
  if (Settings.licenseText) ConvertText(Settings.licenseText);
  ConvertText(script);

  static char keyword[ScriptLineSize], value[ScriptLineSize], fields[6][ScriptFieldSize];
  static char path[NameSize];
  bool equals;
  const char* pos = script;
  for (int lines = 0; lines < 64 && (pos = ReadScriptLine(pos, keyword, value, &equals)); lines++) {
    SplitScriptFields(value, fields, 6);
    UnescapeText(fields[0]);
    CompleteScriptPath(value, path);
    ProgramCommand parsed;
    ParseProgramCommand(value, fields[1], &parsed);
    char* block = ReadScriptBlock(pos);
    Release(block);
  }
  ResetInstallState();
  Release(script);
  return 0;
}
