// The translation block of a translated module, as the module reads it and
// kaz sfx-lang writes it: where it sits, how it is marked, how its lines
// and keys are formed.
//
// The block is narrow text in the module's ANSI code page, appended to the
// module before the archive. It starts with a 13-byte marker ("***messages**";
// the rest of that line is ignored) and ends at its first NUL byte, or
// BlockLimit bytes after the marker's first byte. Its lines are separated by
// CR and/or LF. An entry line is
//     kkkkkkkk="translation"
// with the key as 8 lowercase hex digits; the translation runs to the last
// double quote of the line, so quotes inside it need no escape. Escapes:
// \n \r \t \" \\ (a backslash before anything else stays a backslash).
// Other lines are ignored; of two lines with one key the first counts.
//
// A key is the CRC-32 (start 0xFFFFFFFF, final complement) over a one-
// character prefix, the dialog's resource name for dialog texts, and the
// English text: 's' + text for a message of the string table, '$' + dialog
// name + text for a dialog's caption or a control's text, '$' + dialog name
// alone for the dialog's size ("W*H" in percent), and '$' "LTR" "LTR" for
// the layout direction ("RTL" mirrors the dialogs).
#pragma once
#include <stddef.h>
#include <stdint.h>

// The marker, kept masked like the archive signature: the module searches
// its own file for it, so its code must never hold these bytes in a row.
enum : uint8_t { LocalizationMarkerMask = 0x5A };
enum : size_t { LocalizationMarkerSize = 13 };
const uint8_t MaskedLocalizationMarker[LocalizationMarkerSize] = {
    '*' ^ LocalizationMarkerMask, '*' ^ LocalizationMarkerMask, '*' ^ LocalizationMarkerMask,
    'm' ^ LocalizationMarkerMask, 'e' ^ LocalizationMarkerMask, 's' ^ LocalizationMarkerMask,
    's' ^ LocalizationMarkerMask, 'a' ^ LocalizationMarkerMask, 'g' ^ LocalizationMarkerMask,
    'e' ^ LocalizationMarkerMask, 's' ^ LocalizationMarkerMask, '*' ^ LocalizationMarkerMask,
    '*' ^ LocalizationMarkerMask};
inline void GetLocalizationMarker(uint8_t out[LocalizationMarkerSize]) {
  // volatile keeps the compiler from folding the unmasked bytes back into data
  for (size_t i = 0; i < LocalizationMarkerSize; i++) {
    volatile uint8_t b = MaskedLocalizationMarker[i];
    out[i] = (uint8_t)(b ^ LocalizationMarkerMask);
  }
}

enum : uint32_t {
  // The module looks for the marker in chunks of ScanChunk bytes from the
  // start of its file, at most ScanChunks of them; each chunk after the
  // first starts ScanOverlap bytes before the end of the one before, so a
  // marker across a chunk boundary is still seen. The archive's signature
  // (its first ScanSignatureBytes) found first ends the search: a block
  // behind the archive is not the module's.
  LocalizationScanChunk = 8192,
  LocalizationScanChunks = 64,
  LocalizationScanOverlap = 16,
  LocalizationScanSignatureBytes = 6,
  // Bytes read from the marker's first byte on.
  LocalizationBlockLimit = 65536,
};

// The furthest a marker may start and still be found: the last position
// tested in the last chunk.
const uint32_t LocalizationMarkerLastStart =
    (LocalizationScanChunks - 1) * (LocalizationScanChunk - LocalizationScanOverlap) +
    LocalizationScanChunk - LocalizationScanOverlap;

const char LocalizationMessagePrefix = 's';
const char LocalizationDialogPrefix = '$';
// The layout direction's key is that of the dialog text "LTR" of the
// dialog "LTR"; its translation "RTL" mirrors every dialog.
const char LocalizationLayoutName[] = "LTR";
const char LocalizationRightToLeft[] = "RTL";

// The dialogs whose texts a block translates, by resource name.
const char* const LocalizedDialogNames[] = {"STARTDLG",     "LICENSEDLG",     "GETPASSWORD1",
                                            "ASKNEXTVOL",   "REPLACEFILEDLG", "RENAMEDLG"};
