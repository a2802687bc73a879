// Shortcuts as shell links (".lnk") in the user's special folders.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include "app/app_platform.h"
#include "support/string_ops.h"
#include "support/paths.h"

// Finds the user's special folders and saves shell links into them; NotifyFolderChanged then asks
// the shell to refresh a changed folder. CreateShortcut starts and ends COM within each call, so
// callers need no COM setup of their own.
bool SpecialFolderPath(char* out, ShortcutFolder kind) {
  out[0] = 0;
  // Any kind other than the three named maps to the desktop folder.
  int folder = kind == FolderPrograms    ? CSIDL_PROGRAMS
               : kind == FolderStartMenu ? CSIDL_STARTMENU
               : kind == FolderStartup   ? CSIDL_STARTUP
                                         : CSIDL_DESKTOPDIRECTORY;
  LPITEMIDLIST items = nullptr;
  if (SHGetSpecialFolderLocation(nullptr, folder, &items) != S_OK || !items) return false;
  char path[MAX_PATH + 1];
  bool ok = SHGetPathFromIDListA(items, path) != FALSE;
  CoTaskMemFree(items);
  if (ok) StrCopyBounded(out, path, NameSize);
  // An empty path counts as failure, so success never yields an empty folder.
  return ok && out[0];
}

const char* ShortcutExtension() { return ".lnk"; }

bool CreateShortcut(const char* target, const char* path, const char* description,
                    const char* arguments, const char* iconFile) {
  HRESULT init = CoInitialize(nullptr);
  bool saved = false;
  IShellLinkA* link = nullptr;
  if (SUCCEEDED(CoCreateInstance(__uuidof(ShellLink), nullptr, CLSCTX_INPROC_SERVER, __uuidof(IShellLinkA),
                                 (void**)&link))) {
    link->SetPath(target);
    link->SetDescription(description ? description : "");
    if (iconFile) link->SetIconLocation(iconFile, 0);
    if (arguments) link->SetArguments(arguments);
    char folder[NameSize];
    StrCopyBounded(folder, target, sizeof folder);
    CutNamePart(folder);
    // The link starts in the target's own folder when one remains.
    if (folder[0]) link->SetWorkingDirectory(folder);
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(__uuidof(IPersistFile), (void**)&file))) {
      WCHAR wide[MAX_PATH];
      // A path too long for MAX_PATH wide units fails conversion and leaves the link unsaved.
      if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH) > 0)
        saved = SUCCEEDED(file->Save(wide, TRUE));
      file->Release();
    }
    link->Release();
  }
  // S_FALSE, meaning COM was already set up on this thread, also succeeds and must be balanced.
  if (SUCCEEDED(init)) CoUninitialize();
  return saved;
}

void NotifyFolderChanged(const char* folder) {
  SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHA, folder, nullptr);
}
