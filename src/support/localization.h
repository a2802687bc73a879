// The translation a translated module carries (format/localization_block.h):
// found in the module's own file once at start-up, then asked for every
// message text and every dialog text. Without a block every text stays
// English. A block is untrusted bytes like the archive behind it: every
// lookup stays inside the loaded text and every copy inside its buffer.
#pragma once
#include "support/types.h"

struct Localizer {
  // The block after unescaping: lines separated by form feeds (the line
  // ends of the file; a "\n" escape gives a line feed inside a text),
  // NUL-terminated. Null without a block. Owned; kept for the process.
  char* text = nullptr;
  int32_t length = 0;
  // The dialogs are mirrored (right-to-left layout). Decided by the
  // Windows front end when it loads the block.
  bool rtl = false;
};

// The process's one localizer: the front end loads it, MessageText and the
// dialogs read it.
extern Localizer Localization;

// Looks for the block in the file (the module's own) and loads it in place
// of any loaded before. False when there is none; every failure (no file,
// no marker, the archive's signature first, no memory) is silent and
// leaves the localizer empty.
bool LoadLocalization(Localizer* localizer, const char* fileName);
// The block from its first byte, as read from the file (size bytes at most
// up to the block limit): unescaped into the localizer. False without memory.
bool UseLocalizationBlock(Localizer* localizer, const char* bytes, size_t size);
void ReleaseLocalization(Localizer* localizer);

// The key of a text: CRC-32 over the prefix, the dialog name (null for
// none) and the text.
uint32_t LocalizationKey(char prefix, const char* dialogName, const char* text);

// The translation under key into out (size bytes; cut to fit), or false
// when the block has no entry for it.
bool FindTranslation(const Localizer* localizer, uint32_t key, char* out, size_t size);
// The translation of source into out, or source itself. source and out may
// be the same buffer.
void LocalizedText(const Localizer* localizer, char prefix, const char* dialogName,
                   const char* source, char* out, size_t size);
// A dialog's size in percent of its template: both 100 unless the block
// has "W*H" for it. Each number is read from its leading digits (none
// gives 0) and held at most LocalizationMaxPercent.
enum : int32_t { LocalizationMaxPercent = 1000 };
void LocalizedDialogScale(const Localizer* localizer, const char* dialogName, int32_t* widthPercent,
                          int32_t* heightPercent);
// The block's layout direction is right-to-left.
bool LocalizedRightToLeft(const Localizer* localizer);

// Whether two printf formats take the same arguments: the same % directives
// (flags, width, precision, length and conversion, "%%" included) in the
// same order. A translated message is a format its callers fill with the
// English text's arguments; one that asks for others would read what is not
// there, so it is not used.
bool SameFormatDirectives(const char* english, const char* translation);
