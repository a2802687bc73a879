// Reads a program's branding back the way Windows does, through the system's
// own calls rather than our parser: its icon group 100 (how many images,
// and the colour in the middle of the 16 and 32 pixel icons LoadImage
// makes of it), its version strings and numbers (GetFileVersionInfo,
// VerQueryValue) and its manifest's execution level. One "name=value" line
// each, in UTF-8, for tests/e2e/signed_branded.sh to compare.
//   resource_probe PROGRAM
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>

#include <string>

namespace {

// The icon group id that both the icon lookups and the group lookup use.
const int ProgramIconId = 100;

// Converts in two passes: the first asks for the size and the second converts. With length -1 the
// count includes the terminator, which is then dropped; for L"ab", n is 3 and the result is "ab".
// A failed size query gives an empty string.
std::string Utf8(const wchar_t* text, int length = -1) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n : 0, '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, &out[0], n, nullptr, nullptr);
  if (length < 0 && !out.empty()) out.pop_back();  // the terminator
  return out;
}

// The colour of the icon's middle pixel, as RRGGBB.
void PrintIconColour(HMODULE module, int size) {
  // LoadImageW picks the group's image that best fits the requested size and scales it when
  // needed.
  HICON icon = (HICON)LoadImageW(module, MAKEINTRESOURCEW(ProgramIconId), IMAGE_ICON, size, size, 0);
  if (!icon) {
    printf("icon%d=none\n", size);
    return;
  }
  ICONINFO info;
  // GetIconInfo hands back a colour bitmap and a mask bitmap that the caller must delete, as is
  // done at the end.
  GetIconInfo(icon, &info);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP canvas = CreateCompatibleBitmap(screen, size, size);
  HGDIOBJ old = SelectObject(dc, canvas);
  RECT all = {0, 0, size, size};
  // A black background makes transparent pixels read as 000000 and not as whatever the new bitmap
  // held.
  FillRect(dc, &all, (HBRUSH)GetStockObject(BLACK_BRUSH));
  DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
  // A COLORREF holds red in its low byte, so the channels are taken apart to print them as RRGGBB.
  COLORREF c = GetPixel(dc, size / 2, size / 2);
  printf("icon%d=%02X%02X%02X\n", size, GetRValue(c), GetGValue(c), GetBValue(c));
  // The old bitmap goes back into the DC before the canvas is deleted, since GDI will not delete a
  // bitmap that is still selected.
  SelectObject(dc, old);
  DeleteObject(canvas);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  DestroyIcon(icon);
}

void PrintIconGroup(HMODULE module) {
  // The group directory begins with three 16-bit words; the third, at bytes 4 and 5 in
  // little-endian order, is the image count.
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(ProgramIconId), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
  const BYTE* group = found ? (const BYTE*)LockResource(LoadResource(module, found)) : nullptr;
  printf("icons=%d\n", group ? group[4] | group[5] << 8 : 0);
}

void PrintManifestLevel(HMODULE module) {
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  if (!found) {
    printf("level=none\n");
    return;
  }
  const char* text = (const char*)LockResource(LoadResource(module, found));
  // Resource data carries no terminator, so its length comes from SizeofResource.
  std::string manifest(text, SizeofResource(module, found));
  // The search starts at requestedExecutionLevel. If that element is missing, the start is npos
  // and the second find fails too, so "none" is printed.
  size_t at = manifest.find("level=\"", manifest.find("requestedExecutionLevel"));
  // The 7 characters of level=" are skipped, and the value runs up to the next quote.
  printf("level=%s\n", at == std::string::npos ? "none" : manifest.substr(at + 7, manifest.find('"', at + 7) - at - 7).c_str());
}

void PrintVersion(const wchar_t* path) {
  // Version data is read through the file path and not through the loaded module. A size of 0
  // means the file has none.
  DWORD ignored = 0, size = GetFileVersionInfoSizeW(path, &ignored);
  std::string data(size, '\0');
  if (!size || !GetFileVersionInfoW(path, 0, size, &data[0])) {
    printf("version=none\n");
    return;
  }
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The root query gives the fixed block. Each 32-bit half splits into a high and a low 16-bit
  // number, so the MS and LS words yield four parts.
  if (VerQueryValueW(&data[0], L"\\", (void**)&fixed, &length) && fixed)
    printf("fixed=%u.%u.%u.%u product=%u.%u.%u.%u\n", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
           HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS), HIWORD(fixed->dwProductVersionMS),
           LOWORD(fixed->dwProductVersionMS), HIWORD(fixed->dwProductVersionLS), LOWORD(fixed->dwProductVersionLS));
  WORD* translation = nullptr;
  // This key is used only when the resource lists no translation.
  wchar_t table[16] = L"040904B0";
  if (VerQueryValueW(&data[0], L"\\VarFileInfo\\Translation", (void**)&translation, &length) && length >= 4)
    swprintf(table, 16, L"%04X%04X", translation[0], translation[1]);
  static const wchar_t* const Names[] = {L"ProductName",    L"CompanyName",    L"FileDescription",
                                         L"FileVersion",    L"ProductVersion", L"LegalCopyright",
                                         L"OriginalFilename"};
  // Names missing from the table print nothing at all, not an empty value.
  for (const wchar_t* name : Names) {
    std::wstring query = std::wstring(L"\\StringFileInfo\\") + table + L"\\" + name;
    wchar_t* value = nullptr;
    if (VerQueryValueW(&data[0], query.c_str(), (void**)&value, &length) && value)
      printf("%s=%s\n", Utf8(name).c_str(), Utf8(value).c_str());
  }
}

}  // namespace

int main() {
  int argc = 0;
  // Taking the wide command line keeps paths outside the ANSI code page intact.
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc != 2) {
    fprintf(stderr, "usage: resource_probe PROGRAM\n");
    return 2;
  }
  // Mapped as a data file and image resource, so the resources can be found through the handle
  // without any of the program's code running.
  HMODULE module = LoadLibraryExW(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!module) {
    fprintf(stderr, "cannot load %s (error %lu)\n", Utf8(argv[1]).c_str(), GetLastError());
    return 1;
  }
  // The order of the lines is fixed; the comparing script reads them in this order.
  PrintIconGroup(module);
  PrintIconColour(module, 16);
  PrintIconColour(module, 32);
  PrintManifestLevel(module);
  PrintVersion(argv[1]);
  FreeLibrary(module);
  return 0;
}
