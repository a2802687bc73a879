#include "extract/service_blocks.h"

// Security descriptors ("ACL") and alternate streams ("STM") are not
// restored: the block is left alone and the walk steps over it like any
// other service block. The driver already calls this for every service
// block that belongs to the last written output, so restoring them needs
// no change there.
void ApplyServiceBlock(const char* /*destName*/, ArchiveReader* /*reader*/, const WChar* /*destNameW*/) {}
