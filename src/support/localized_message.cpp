#include "support/localized_message.h"

// No translation is read yet (see the header): the English text stands.
const char* LocalizedMessage(const char* english) { return english; }
