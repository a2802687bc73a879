// The Linux module has no elevation: it installs where the user can write,
// and the extraction says which files it could not make.
#include "app/elevation.h"

bool MayWriteDestination(InstallRun*, const InstallerUi*, char*, int32_t* elevatedExit) {
  *elevatedExit = -1;
  return true;
}
