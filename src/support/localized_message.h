// The message texts' translation: MessageText hands every text through
// here, so that a translated module's messages reach every caller.
#pragma once

// The translation of the English message text in the loaded localization
// (support/localization.h), or `english` itself: without a block, without
// an entry, or when the translation's printf directives are not the
// English text's (a caller formats it with the English text's arguments).
// The result stays valid until the next call.
const char* LocalizedMessage(const char* english);
