/*
 * Keeps the built-in English texts in a table filled from an include list and searched linearly by
 * id.
 */
#include "support/messages.h"

namespace {

struct MessageEntry {
  int id;
  const char* text;
};

const MessageEntry BuiltInTexts[] = {
#define KAZ_MESSAGE(id, text) {id, text},
#include "support/message_texts.inc"
#undef KAZ_MESSAGE
};

MessageSource Source = nullptr;

}  // namespace

void SetMessageSource(MessageSource source) { Source = source; }

const char* BuiltInMessage(int id) {
  // An installed source answers every id, and the table is then bypassed.
  if (Source) return Source(id);
  for (const MessageEntry& e : BuiltInTexts)
    if (e.id == id) return e.text;
  return "";
}
