// The hook for translated message texts. Nothing is translated yet: the
// localization block a translated module would carry is not read, so every
// text comes back as given. MessageText already hands every text through
// here, so that translations, once they are read, reach every caller.
#pragma once

// For now `english` itself; a translation of it once there are any. The
// result stays valid at least until the next call.
const char* LocalizedMessage(const char* english);
