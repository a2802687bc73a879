// The one place message texts are translated. MessageText hands every
// built-in English text through here before returning it.
#pragma once

// The translation of `english`, or `english` itself when there is none.
// The result stays valid at least until the next call.
const char* LocalizedMessage(const char* english);
