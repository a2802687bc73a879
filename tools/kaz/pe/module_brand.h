// The module as kaz a --sfx puts it in front of the archive. A signed
// Windows module loses its signature (the archive appended behind it would
// break it; the finished installer is what gets signed); a branded one gets
// the author's icon, version strings and execution level in its resources.
// Everything is done on the module's bytes: the caller reads and writes the
// files.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "archive/archive_reader.h"

namespace kazpe {

// The installer reads one window of the reader's size less 16 bytes after
// its file's first 7 and takes a signature only whole within what it read:
// an archive that starts later is never found, so no module is longer.
const uint64_t LastArchiveStart = SignatureSize + (SignatureScanWindow - 16) - SignatureSize;

struct ModuleBranding {
  std::vector<uint8_t> icon;  // an .ico file's bytes: replaces icon group 100; empty: kept
  std::string versionText;    // "Name=value;...": sets the version strings; empty: kept
  bool requireAdministrator = false;  // the manifest's execution level
  bool any() const { return !icon.empty() || !versionText.empty() || requireAdministrator; }
};

struct PreparedModule {
  std::vector<uint8_t> bytes;
  bool windows = false;            // a Windows program (else a module for another system)
  bool signatureRemoved = false;   // it was signed, and its certificate table is gone
};

// The module ready to have an archive appended. Bytes appended to the
// module's image (a localization block) stay behind it unchanged. False,
// with the reason, when branding is asked of a module that is not a
// Windows program or cannot be edited, when the icon or version text is
// refused, when the result would hold the archive's signature, or when it
// is longer than LastArchiveStart.
bool PrepareModule(std::vector<uint8_t> module, const ModuleBranding& branding, PreparedModule* out,
                   std::string* why);

// The execution level in a manifest's text set to requireAdministrator;
// false when it names none.
bool RequireAdministrator(std::vector<uint8_t>* manifest);

}  // namespace kazpe
