// kaz a -v: an archive, written whole first, cut into volumes. Each volume
// is an archive of its own (signature, archive header, blocks, end block);
// an entry's or service block's packed data that does not fit the rest of
// a volume goes on in the next one behind a copy of its header:
//   - ContinuesInNext on every part but the last, ContinuedFromPrevious on
//     every part but the first, packSize the part's own size;
//   - fileCrc of a part that continues: CRC-32 of that part's packed data;
//     the last part keeps the whole entry's CRC;
//   - encrypted data is cut at whole cipher blocks and never re-encrypted,
//     so its CBC chain runs on across the boundary as the reader's pipe
//     expects; the padding stays at the very end of the entry;
//   - with encrypted headers every copied header is sealed again behind a
//     fresh salt.
// Cutting a finished archive keeps the compressor, the encryption and the
// "stored when it would grow" retry of kaz a exactly as they are for one
// file; the cost is one more copy of the archive on disk while it is cut.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

struct VolumeSplitOptions {
  uint64_t volumeSize = 0;         // no volume file is larger
  bool numberedExtension = false;  // old naming: name.kaz, name.k00, ...
  uint64_t moduleSize = 0;         // bytes of the installer module before the signature
  // The password of -hp, which the source's headers are encrypted under;
  // empty when they are plain.
  std::string headerPassword;
};

// "5m", "700k", "2g", "123456": bytes, with k, m and g as 1024, 1024^2 and
// 1024^3 (either case). False for anything else, and for 0.
bool ParseVolumeSize(const std::string& text, uint64_t* size);

// Cuts the archive in source (a single file as kaz a writes it, behind
// moduleSize bytes of module) into volumes named from archive (see
// volume_names.h). Volumes are written under temporary names and renamed
// when all are done; on failure none is left and *error says why.
// *written receives the volume names in order.
bool SplitIntoVolumes(const std::string& source, const std::string& archive, const VolumeSplitOptions& options,
                      std::vector<std::string>* written, std::string* error);
