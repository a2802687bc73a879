#include "support/messages.h"

namespace {

struct MessageEntry {
  int id;
  const char* text;
};

// Ids without an entry (122, 134 to 149, and every id the core asks for
// without a text) yield "", which the logging operations treat as
// "show and count nothing".
const MessageEntry BuiltInTexts[] = {
    {100, "Select destination folder"},
    {101, "Extracting %s"},
    {102, "Skipping %s"},
    {103, "Unexpected end of archive"},
    {104, "The file \"%s\" header is corrupt"},
    {105, "The archive comment header is corrupt"},
    {106, "The archive comment is corrupt"},
    {107, "Not enough memory"},
    {108, "Unknown method in %s"},
    {109, "Cannot open %s"},
    {110, "Cannot create %s"},
    {111, "Cannot create folder %s"},
    {112, "CRC failed in the encrypted file %s (wrong password ?)"},
    {113, "CRC failed in %s"},
    {114, "Packed data CRC failed in %s"},
    {115, "Wrong password for %s"},
    {116, "Write error in the file %s. Probably the disk is full"},
    {117, "Read error in the file %s"},
    {118, "File close error"},
    {119, "The required volume is absent"},
    {120, "The archive is either in unknown format or damaged"},
    {121, "Extracting from %s"},
    {123, "Next volume"},
    {124, "The archive header is corrupt"},
    {125, "Close"},
    {126, "Error"},
    {127,
     "Errors encountered while performing the operation\nLook at the information window for more "
     "details"},
    {128, "bytes"},
    {129, "modified on"},
    {130, "folder is not accessible"},
#ifdef _WIN32
    {131,
     "Some files could not be created.\nPlease close all applications, reboot Windows and restart "
     "this installation"},
#else
    // There is no Windows to reboot here: what helps on Linux is closing the
    // programs that hold the files and a destination the user may write to.
    {131,
     "Some files could not be created.\nPlease close all applications, check that the destination "
     "folder can be written to and restart this installation"},
#endif
    {132, "Some installation files are corrupt.\nPlease download a fresh copy and retry the installation"},
    {133, "All files"},
    {150, "<ul><li>Press <b>Install</b> button to start extraction.</li><br><br>"},
    {151, "<li>Use <b>Browse</b> button to select the destination"},
    {152, "folder from the folders tree. It can be also entered"},
    {153, "manually.</lI><br><br>"},
    {154, "<lI>If the destination folder does not exist, it will be"},
    {155, "created automatically before extraction.</lI></ul>"},
};

MessageSource Source = nullptr;

}  // namespace

void SetMessageSource(MessageSource source) { Source = source; }

const char* BuiltInMessage(int id) {
  if (Source) return Source(id);
  for (const MessageEntry& e : BuiltInTexts)
    if (e.id == id) return e.text;
  return "";
}
