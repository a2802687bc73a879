// The installation script and the text pane's conversions on arbitrary
// comments: the whole script read into a plan (Text and License blocks,
// every command line, %NAME% expansion), the plan's values read back, and
// per line the field splitting, path completion, program-line parsing and
// block reading the passes use; both HTML conversions of the gathered
// texts. Nothing is
// carried out: reading a script acts on nothing.
#include <stdint.h>
#include <string.h>

#include "app/run_program.h"
#include "app/script.h"
#include "app/script_plan.h"
#include "platform/plat_process.h"
#include "support/memory.h"
#include "ui/html_text.h"

namespace {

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

  static InstallPlan plan;
  static char keyword[ScriptLineSize], value[ScriptLineSize], fields[6][ScriptFieldSize];
  static char path[NameSize];
  if (ParseScript(script, PlatExpandEnv, &plan)) {
    for (int32_t i = 0; i < plan.steps.size; i++) StepValue(plan, plan.steps[i], value);
    if (plan.text) ConvertText(plan.text);
    if (plan.licenseText) ConvertText(plan.licenseText);
  }
  ConvertText(script);

  bool equals;
  const char* pos = script;
  for (int lines = 0; lines < 64 && (pos = ReadScriptLine(pos, keyword, value, &equals, PlatExpandEnv));
       lines++) {
    SplitScriptFields(value, fields, 6);
    UnescapeText(fields[0]);
    CompleteScriptPath(value, path);
    ProgramCommand parsed;
    ParseProgramCommand(value, fields[1], &parsed);
    char* block = ReadScriptBlock(pos);
    Release(block);
  }
  plan.release();
  Release(script);
  return 0;
}
