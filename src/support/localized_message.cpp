/*
 * Returns the loaded translation of a message text, or the English text when no entry fits its
 * format.
 */
#include "support/localized_message.h"

#include "format/localization_block.h"
#include "support/localization.h"

const char* LocalizedMessage(const char* english) {
  // Shared by every call; the next translated lookup overwrites it.
  static char translated[MessageSize];
  if (!Localization.text) return english;
  uint32_t key = LocalizationKey(LocalizationMessagePrefix, nullptr, english);
  if (!FindTranslation(&Localization, key, translated, sizeof translated)) return english;
  return SameFormatDirectives(english, translated) ? translated : english;
}
