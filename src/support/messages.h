// The message string table: texts by number, English as built in.
#pragma once

enum MessageId : int {
  MsgSelectDestination = 100,
  MsgExtracting = 101,
  MsgSkipping = 102,
  MsgUnexpectedEnd = 103,
  MsgHeaderCorrupt = 104,
  MsgCommentHeaderCorrupt = 105,
  MsgCommentCorrupt = 106,
  MsgNotEnoughMemory = 107,
  MsgUnknownMethod = 108,
  MsgCannotOpen = 109,
  MsgCannotCreate = 110,
  MsgCannotCreateFolder = 111,
  MsgEncryptedCrcFailed = 112,
  MsgCrcFailed = 113,
  MsgPackedCrcFailed = 114,
  MsgWrongPassword = 115,
  MsgWriteError = 116,
  MsgReadError = 117,
  MsgCloseError = 118,
  MsgVolumeAbsent = 119,
  MsgUnknownFormat = 120,
  MsgExtractingFrom = 121,
  MsgNextVolume = 123,
  MsgArchiveHeaderCorrupt = 124,
  MsgClose = 125,
  MsgError = 126,
  MsgErrorsEncountered = 127,
  MsgBytes = 128,
  MsgModifiedOn = 129,
  MsgFolderNotAccessible = 130,
  MsgCannotCreateSummary = 131,
  MsgCorruptSummary = 132,
  MsgAllFiles = 133,
  // Linux module only: an alternate stream that no extended attribute
  // could take.
  MsgStreamNotKept = 134,
  // Linux module only: a shortcut whose target is not there.
  MsgShortcutTargetMissing = 138,
  // The summary of a run that ended on a wrong password.
  MsgWrongPasswordSummary = 139,
  // The end of a run that went well; the question Cancel asks while the
  // installation runs, and the line its Yes leaves on the list.
  MsgInstallComplete = 160,
  MsgStopQuestion = 161,
  MsgInstallStopped = 162,
  // Too little free space: the line, and the dialog's question after it.
  MsgSpaceShort = 163,
  MsgInstallAnyway = 164,
  // A destination that needs administrator rights (Windows): the question's
  // title and text, the silent run's line, a restart refused or failed.
  MsgElevationTitle = 165,
  MsgElevationQuestion = 166,
  MsgElevationSilent = 167,
  MsgElevationRefused = 168,
  MsgElevationFailed = 169,
  MsgHelp1 = 150,
  MsgHelp6 = 155,
  // Has no text: a security descriptor the system refused is recorded only
  // in the exit code.
  MsgSecurityRefused = 996,
};

// The built-in English text of a message, or "" when the id has none.
const char* BuiltInMessage(int id);

// Where BuiltInMessage takes its texts from instead of the table compiled
// in here: the Windows module reads its own string table, so that a
// translated module needs no new build. Null goes back to the table.
typedef const char* (*MessageSource)(int id);
void SetMessageSource(MessageSource source);
