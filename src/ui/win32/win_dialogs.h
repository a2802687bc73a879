// Shared inside the Windows front end: the start dialog's message list,
// progress and pump, the prompts, and small helpers of every dialog.
#pragma once
#include <windows.h>

#include "support/reporting.h"

// The start dialog while it exists, owner of every prompt.
HWND StartDialogWindow();

// The message list: one line, in error style when asked.
void StartDialogLog(LogStyle style, const char* text);
void StartDialogProgress(uint32_t percent);
// Dispatches at most one waiting window message.
void DispatchOneMessage();
// The extraction's pump: the messages that queued up since its last look,
// at most every few milliseconds however often it is called.
void PumpMessagesWhenDue();
// Lets the user read the message list after a fatal error.
void StartDialogFinishAfterFatalError();

// The prompts (prompts.cpp), owned by the start dialog.
bool PromptPassword(const char* name, char* out);
bool PromptNextVolume(char* nameBuffer);
ReplaceChoice PromptReplace(char* nameBuffer, uint32_t dosTime, uint64_t size);
bool PromptRetryWrite(const char* text);

// A dialog of the module's resources, modal; returns its result.
INT_PTR ShowResourceDialog(const char* name, HWND owner, DLGPROC procedure, void* parameter);
// Puts the module's side bitmap into a static control of a dialog, fitted
// to the control's size.
void ShowSideBitmap(HWND dialog, int control);
// Every side bitmap of a dialog fitted again to its control (after a
// change of size); released (while the dialog is destroyed).
void FitSideBitmaps(HWND dialog);
void ReleaseSideBitmaps(HWND dialog);
// A control's rectangle in its dialog's client coordinates, as SetWindowPos
// and CreateWindow take them there (in a mirrored dialog x runs from the
// right edge).
RECT ControlBox(HWND dialog, HWND control);
// The text of a control as plain text: HTML and script text alike go
// through the plain-text conversion of the text pane.
void SetPaneText(HWND control, const char* text);
