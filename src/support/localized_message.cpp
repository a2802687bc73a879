#include "support/localized_message.h"

// No translation block is consulted yet: every text stays English.
const char* LocalizedMessage(const char* english) { return english; }
