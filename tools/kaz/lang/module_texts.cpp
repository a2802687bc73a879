#include "kaz/lang/module_texts.h"

#include <algorithm>

#include "kaz/io/kaz_text.h"

namespace {

// Resource types and the dialog style bit that puts a font in a template.
const uint32_t ResourceDialog = 5;
const uint32_t ResourceString = 6;
const uint32_t DialogSetFont = 0x40;
const int ResourceDirectoryEntry = 2;
const int CertificateDirectoryEntry = 4;
const uint32_t SubdirectoryFlag = 0x80000000u;

// Bounds-checked little-endian reads over the module's bytes: a read past
// the end gives 0 and marks the reader bad, so one check after a run of
// reads catches them all.
struct Reader {
  const std::string& data;
  bool bad = false;

  bool has(uint64_t at, uint64_t n) {
    if (at <= data.size() && n <= data.size() - at) return true;
    bad = true;
    return false;
  }
  uint32_t u8(uint64_t at) { return has(at, 1) ? (uint8_t)data[at] : 0; }
  uint32_t u16(uint64_t at) { return u8(at) | u8(at + 1) << 8; }
  uint32_t u32(uint64_t at) { return u16(at) | u16(at + 2) << 16; }
  // A NUL-terminated UTF-16 text from at; *end after its terminator.
  std::string text(uint64_t at, uint64_t* end) {
    std::u16string units;
    for (;; at += 2) {
      uint32_t unit = u16(at);
      if (bad || unit == 0) break;
      units.push_back((char16_t)unit);
    }
    *end = at + 2;
    return Utf16ToUtf8(units);
  }
  // A name or an ordinal of a template (class, menu, control title): the
  // name as text, "" for none or an ordinal.
  std::string nameOrOrdinal(uint64_t at, uint64_t* end) {
    uint32_t first = u16(at);
    if (first == 0) {
      *end = at + 2;
      return std::string();
    }
    if (first == 0xFFFF) {
      *end = at + 4;
      return std::string();
    }
    return text(at, end);
  }
};

struct Section {
  uint32_t virtualAddress, virtualSize, rawSize, rawOffset;
};

struct Image {
  std::vector<Section> sections;
  uint32_t resourceRva = 0;
  uint64_t end = 0;
};

bool ReadImage(Reader& r, Image* image, std::string* why) {
  if (r.u16(0) != 0x5A4D) {
    *why = "not a Windows program (no MZ header)";
    return false;
  }
  uint64_t pe = r.u32(0x3C);
  if (r.u32(pe) != 0x00004550) {
    *why = "not a Windows program (no PE header)";
    return false;
  }
  uint32_t sectionCount = r.u16(pe + 6);
  uint32_t symbols = r.u32(pe + 12);
  uint32_t symbolCount = r.u32(pe + 16);
  uint32_t optionalSize = r.u16(pe + 20);
  uint64_t optional = pe + 24;
  uint32_t magic = r.u16(optional);
  if (magic != 0x10B && magic != 0x20B) {
    *why = "unknown kind of Windows program";
    return false;
  }
  bool wide = magic == 0x20B;
  uint32_t directoryCount = r.u32(optional + (wide ? 108 : 92));
  uint64_t directories = optional + (wide ? 112 : 96);
  if (directoryCount > ResourceDirectoryEntry)
    image->resourceRva = r.u32(directories + ResourceDirectoryEntry * 8);
  if (directoryCount > CertificateDirectoryEntry) {
    // A file offset, unlike the others.
    uint64_t at = r.u32(directories + CertificateDirectoryEntry * 8);
    uint64_t size = r.u32(directories + CertificateDirectoryEntry * 8 + 4);
    if (size) image->end = std::max(image->end, at + size);
  }
  uint64_t table = optional + optionalSize;
  for (uint32_t i = 0; i < sectionCount && !r.bad; i++) {
    uint64_t at = table + i * 40ull;
    Section s = {r.u32(at + 12), r.u32(at + 8), r.u32(at + 16), r.u32(at + 20)};
    image->sections.push_back(s);
    if (s.rawSize) image->end = std::max(image->end, (uint64_t)s.rawOffset + s.rawSize);
  }
  if (symbols) {
    // The symbol table, then its strings with their size first.
    uint64_t strings = symbols + symbolCount * 18ull;
    image->end = std::max(image->end, strings + r.u32(strings));
  }
  if (r.bad || image->end > r.data.size()) {
    *why = "the Windows program is cut short";
    return false;
  }
  return true;
}

// The file offset of an address of the image, or 0 when no section holds it.
uint64_t FileOffset(const Image& image, uint32_t rva) {
  for (const Section& s : image.sections) {
    uint32_t size = std::max(s.virtualSize, s.rawSize);
    if (rva >= s.virtualAddress && rva - s.virtualAddress < size && rva - s.virtualAddress < s.rawSize)
      return (uint64_t)s.rawOffset + (rva - s.virtualAddress);
  }
  return 0;
}

struct DirectoryEntry {
  bool named;
  std::string name;
  uint32_t id;
  bool subdirectory;
  uint64_t target;  // from the resource section's start
};

std::vector<DirectoryEntry> ReadDirectory(Reader& r, uint64_t base, uint64_t at) {
  std::vector<DirectoryEntry> entries;
  uint32_t count = r.u16(at + 12) + r.u16(at + 14);
  for (uint32_t i = 0; i < count && !r.bad; i++) {
    uint64_t e = at + 16 + i * 8ull;
    uint32_t name = r.u32(e);
    uint32_t target = r.u32(e + 4);
    DirectoryEntry entry = {(name & SubdirectoryFlag) != 0, std::string(), name & 0xFFFF,
                            (target & SubdirectoryFlag) != 0, target & ~SubdirectoryFlag};
    if (entry.named) {
      uint64_t text = base + (name & ~SubdirectoryFlag);
      uint32_t length = r.u16(text);
      std::u16string units;
      for (uint32_t k = 0; k < length && !r.bad; k++) units.push_back((char16_t)r.u16(text + 2 + k * 2ull));
      entry.name = Utf16ToUtf8(units);
    }
    entries.push_back(entry);
  }
  return entries;
}

// The data of the first language of a named or numbered resource: its file
// offset and size, or false.
bool FirstLanguageData(Reader& r, const Image& image, uint64_t base, const DirectoryEntry& entry,
                       uint64_t* at, uint32_t* size) {
  if (!entry.subdirectory) return false;
  std::vector<DirectoryEntry> languages = ReadDirectory(r, base, base + entry.target);
  if (languages.empty() || languages[0].subdirectory) return false;
  uint64_t data = base + languages[0].target;
  *at = FileOffset(image, r.u32(data));
  *size = r.u32(data + 4);
  return *at != 0 && r.has(*at, *size);
}

// An extended dialog template: its caption and the controls' texts.
bool ReadDialog(Reader& r, uint64_t at, std::vector<std::string>* texts) {
  if (r.u16(at) != 1 || r.u16(at + 2) != 0xFFFF) return false;
  uint32_t style = r.u32(at + 12);
  uint32_t items = r.u16(at + 16);
  uint64_t p = at + 26;
  r.nameOrOrdinal(p, &p);  // menu
  r.nameOrOrdinal(p, &p);  // class
  std::string caption = r.text(p, &p);
  if (!caption.empty()) texts->push_back(caption);
  if (style & DialogSetFont) {
    p += 6;
    r.text(p, &p);  // typeface
  }
  for (uint32_t i = 0; i < items && !r.bad; i++) {
    p = at + ((p - at + 3) & ~3ull);
    p += 24;                 // help id, styles, place, id
    r.nameOrOrdinal(p, &p);  // class
    std::string title = r.nameOrOrdinal(p, &p);
    if (!title.empty()) texts->push_back(title);
    p += 2 + r.u16(p);  // creation data
  }
  return !r.bad;
}

// A block of the string table: 16 texts, each its length and its units.
void ReadStrings(Reader& r, uint32_t block, uint64_t at, std::map<int, std::string>* messages) {
  for (uint32_t i = 0; i < 16 && !r.bad; i++) {
    uint32_t length = r.u16(at);
    std::u16string units;
    for (uint32_t k = 0; k < length && !r.bad; k++) units.push_back((char16_t)r.u16(at + 2 + k * 2ull));
    at += 2 + length * 2ull;
    if (length) (*messages)[(int)((block - 1) * 16 + i)] = Utf16ToUtf8(units);
  }
}

}  // namespace

bool ReadModuleTexts(const std::string& module, ModuleTexts* texts, std::string* why) {
  Reader r{module};
  Image image;
  if (!ReadImage(r, &image, why)) return false;
  texts->imageEnd = image.end;
  uint64_t base = image.resourceRva ? FileOffset(image, image.resourceRva) : 0;
  if (!base) {
    *why = "the Windows program has no resources";
    return false;
  }
  for (const DirectoryEntry& type : ReadDirectory(r, base, base)) {
    if (type.named || !type.subdirectory || (type.id != ResourceDialog && type.id != ResourceString))
      continue;
    for (const DirectoryEntry& entry : ReadDirectory(r, base, base + type.target)) {
      uint64_t at = 0;
      uint32_t size = 0;
      if (!FirstLanguageData(r, image, base, entry, &at, &size)) continue;
      if (type.id == ResourceString) {
        if (!entry.named) ReadStrings(r, entry.id, at, &texts->messages);
      } else if (entry.named) {
        std::vector<std::string>& dialog = texts->dialogs[entry.name];
        if (!ReadDialog(r, at, &dialog)) {
          *why = "the dialog " + entry.name + " is in a form kaz does not read";
          return false;
        }
      }
    }
  }
  if (r.bad) {
    *why = "the Windows program's resources are damaged";
    return false;
  }
  return true;
}

bool ModuleHasMessage(const ModuleTexts& texts, const std::string& text) {
  for (const auto& message : texts.messages)
    if (message.second == text) return true;
  return false;
}

bool ModuleHasDialogText(const ModuleTexts& texts, const std::string& dialog, const std::string& text) {
  auto found = texts.dialogs.find(dialog);
  return found != texts.dialogs.end() &&
         std::find(found->second.begin(), found->second.end(), text) != found->second.end();
}
