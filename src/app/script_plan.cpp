#include "app/script_plan.h"

#include "support/code_pages.h"
#include "support/memory.h"
#include "support/string_ops.h"

namespace {

enum Keyword {
  KeyNone,
  KeyDelete,
  KeyText,
  KeyTitle,
  KeyPath,
  KeySilent,
  KeyOverwrite,
  KeySetup,
  KeyTempMode,
  KeyLicense,
  KeyPresetup,
  KeyExtSign,
  KeyShortcut,
  KeySavePath,
};

struct KeywordName {
  const char* name;
  Keyword keyword;
};

// Looked up in this order; the whole keyword must match, so a keyword with
// a space before its '=' matches nothing.
const KeywordName Keywords[] = {
    {"Delete", KeyDelete},      {"Text", KeyText},         {"Title", KeyTitle},
    {"Path", KeyPath},          {"Silent", KeySilent},     {"Overwrite", KeyOverwrite},
    {"Setup", KeySetup},        {"TempMode", KeyTempMode}, {"License", KeyLicense},
    {"Presetup", KeyPresetup},  {"ExtSign", KeyExtSign},   {"Shortcut", KeyShortcut},
    {"SavePath", KeySavePath},
};

Keyword LookUp(const char* keyword) {
  for (const KeywordName& k : Keywords)
    if (CompareNoCase(keyword, k.name) == 0) return k.keyword;
  return KeyNone;
}

// The step a keyword's line becomes; Text, License, ExtSign and unknown
// keywords become none.
bool StepOf(Keyword keyword, ScriptCommand* command) {
  switch (keyword) {
    case KeyDelete: *command = StepDelete; return true;
    case KeyTitle: *command = StepTitle; return true;
    case KeyPath: *command = StepPath; return true;
    case KeySilent: *command = StepSilent; return true;
    case KeyOverwrite: *command = StepOverwrite; return true;
    case KeySetup: *command = StepSetup; return true;
    case KeyTempMode: *command = StepTempMode; return true;
    case KeyPresetup: *command = StepPresetup; return true;
    case KeyShortcut: *command = StepShortcut; return true;
    case KeySavePath: *command = StepSavePath; return true;
    default: return false;
  }
}

// The text pane's text as the Text commands add to it. An addition costs
// what it adds: the buffer grows by half again when it must. The whole
// stops at TextPaneLimit, after which Text commands are dropped without
// their blocks being read: a short comment can ask for far more (each Text
// line inside a block without its '}' starts a block of its own that runs
// to the end, so the text could grow with the square of the comment), and
// no pane shows that much.
const char TextSeparator[] = "<br>";

struct GatheredText {
  char* text;  // owned, null until the first Text
  size_t length;
  size_t capacity;  // bytes of text the block holds, its NUL not counted
};

// Bytes the next Text command may still add, its separator counted.
size_t TextRoom(const GatheredText& g) {
  size_t separator = g.text ? sizeof TextSeparator - 1 : 0;
  size_t used = g.length + separator;
  return used < TextPaneLimit ? TextPaneLimit - used : 0;
}

void AddText(GatheredText* g, const char* text) {
  size_t room = TextRoom(*g);
  if (room == 0) return;
  size_t separator = g->text ? sizeof TextSeparator - 1 : 0;
  size_t n = StrLengthBounded(text, room);
  size_t needed = g->length + separator + n;
  if (!g->text || needed > g->capacity) {
    size_t capacity = g->capacity + g->capacity / 2;
    if (capacity < needed) capacity = needed;
    if (capacity > TextPaneLimit) capacity = TextPaneLimit;
    char* grown = (char*)Reallocate(g->text, capacity + 1);
    if (!grown) return;  // without memory the text gathered so far stays
    if (!g->text) grown[0] = 0;
    g->text = grown;
    g->capacity = capacity;
  }
  char* end = g->text + g->length;
  MemCopy(end, TextSeparator, separator);
  MemCopy(end + separator, text, n);
  end[separator + n] = 0;
  g->length = needed;
}

void Expand(ScriptExpand expand, const char* raw, char* out) {
  if (expand)
    expand(raw, out, ScriptLineSize);
  else
    StrCopyBounded(out, raw, ScriptLineSize);
}

bool AddStep(InstallPlan* plan, ScriptCommand command, char mode, const char* raw) {
  int32_t at = -1;
  if (raw) {
    at = plan->values.size;
    size_t length = StrLength(raw);
    if (!plan->values.grow((int32_t)length + 1)) return false;
    MemCopy(plan->values.data + at, raw, length + 1);
  }
  return plan->steps.push(ScriptStep{command, mode, at});
}

// The line buffers of one reading: four script lines do not belong on the
// stack.
struct LineBuffers {
  char keyword[ScriptLineSize];
  char raw[ScriptLineSize];    // the value as written
  char value[ScriptLineSize];  // the value expanded
};

bool ReadSteps(const char* script, InstallPlan* plan, LineBuffers* b) {
  GatheredText gathered = {nullptr, 0, 0};
  // Every License command replaces the text of the one before it, so only
  // the last one's block is read, once every line has been seen: reading
  // each would cost a block per command.
  const char* licenseBlock = nullptr;
  bool ok = true;
  bool hasEquals;
  const char* pos = script;
  while (ok && (pos = ReadScriptLine(pos, b->keyword, b->raw, &hasEquals, nullptr)) != nullptr) {
    Keyword keyword = LookUp(b->keyword);
    ScriptCommand command;
    switch (keyword) {
      case KeyText:
        if (TextRoom(gathered) == 0) break;
        if (hasEquals) {
          Expand(plan->expand, b->raw, b->value);
          AddText(&gathered, b->value);
        } else {
          char* block = ReadScriptBlock(pos, TextRoom(gathered));
          if (block) {
            AddText(&gathered, block);
            Release(block);
          }
        }
        break;
      case KeyLicense:
        if (hasEquals) {
          Expand(plan->expand, b->raw, b->value);
          if (b->value[0]) StrCopyBounded(plan->licenseTitle, b->value, sizeof plan->licenseTitle);
        }
        licenseBlock = pos;
        break;
      case KeySilent:
      case KeyOverwrite:
        Expand(plan->expand, b->raw, b->value);
        StepOf(keyword, &command);
        ok = AddStep(plan, command, b->value[0], nullptr);
        break;
      case KeySavePath:
        ok = AddStep(plan, StepSavePath, 0, nullptr);
        break;
      default:
        if (StepOf(keyword, &command)) ok = AddStep(plan, command, 0, b->raw);
        break;
    }
  }
  plan->text = gathered.text;
  if (ok && licenseBlock) plan->licenseText = ReadScriptBlock(licenseBlock);
  return ok;
}

}  // namespace

void InstallPlan::release() {
  steps.release();
  values.release();
  if (text) Release(text);
  if (licenseText) Release(licenseText);
  text = nullptr;
  licenseText = nullptr;
  licenseTitle[0] = 0;
}

bool ParseScript(const char* script, ScriptExpand expand, InstallPlan* plan) {
  plan->release();
  plan->expand = expand;
  if (!script) return true;
  LineBuffers* buffers = (LineBuffers*)Allocate(sizeof(LineBuffers));
  bool ok = buffers && ReadSteps(script, plan, buffers);
  Release(buffers);
  if (!ok) plan->release();
  return ok;
}

void StepValue(const InstallPlan& plan, const ScriptStep& step, char* out) {
  if (step.value < 0) {
    out[0] = 0;
    return;
  }
  Expand(plan.expand, plan.values.data + step.value, out);
}
