// The front-end device of the Windows module: the operations the core
// calls, carried out by the start dialog and the prompts.
#include "ui/win32/win_front_end.h"

#include <windows.h>

#include "support/types.h"
#include "ui/win32/win_dialogs.h"

namespace {

const FrontEnd WindowsTable = {StartDialogLog,   StartDialogProgress, PromptPassword,
                               PromptNextVolume, PromptReplace,       PromptRetryWrite,
                               PumpMessagesWhenDue, StartDialogFinishAfterFatalError};

// Each text has a buffer of its own: MessageText copies it at once, but a
// caller may hold two texts fetched one after the other.
enum : int { TextBuffers = 2 };
char Texts[TextBuffers][MessageSize];
int TextIndex = 0;

}  // namespace

const FrontEnd* WindowsFrontEnd() { return &WindowsTable; }

const char* StringTableMessage(int id) {
  TextIndex = (TextIndex + 1) % TextBuffers;
  char* text = Texts[TextIndex];
  if (LoadStringA(GetModuleHandleA(nullptr), (UINT)id, text, MessageSize) <= 0) text[0] = 0;
  return text;
}
