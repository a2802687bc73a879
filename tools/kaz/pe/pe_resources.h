// The resources of a Windows program as a flat list, and back. In the file
// they form a tree of three levels: type, name, language; each level's
// entries are named (UTF-16 strings, first, in order of their code units)
// or numbered (after them, in numeric order), and the leaves point at the
// data by address. kaz reads the tree of a module, changes a few leaves
// and writes the whole section anew at the same address.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace kazpe {

// The types kaz edits.
enum : uint16_t {
  TypeIcon = 3,
  TypeGroupIcon = 14,
  TypeVersion = 16,
  TypeManifest = 24,
};
// What the module's resources are written in (US English).
enum : uint16_t { ModuleLanguage = 0x0409 };

struct ResourceId {
  uint16_t id = 0;
  std::u16string name;  // not empty: a named entry (id unused)
  bool operator==(const ResourceId& o) const { return name == o.name && (!name.empty() || id == o.id); }
  bool operator!=(const ResourceId& o) const { return !(*this == o); }
  bool operator<(const ResourceId& o) const;  // named before numbered
};

inline ResourceId NumberedId(uint16_t id) {
  ResourceId r;
  r.id = id;
  return r;
}

struct Resource {
  ResourceId type, name;
  uint16_t language = 0;
  uint32_t codePage = 0;
  std::vector<uint8_t> data;
};

// The tree in section (its bytes as stored in the file, loaded at
// sectionAddress) as a list in the tree's order. False, with the reason,
// for a tree that is not three levels deep, an entry or data outside the
// section, or more entries than a module holds.
bool ParseResources(const uint8_t* section, size_t size, uint32_t sectionAddress, std::vector<Resource>* out,
                    std::string* why);

// The section's bytes for these resources at sectionAddress: the
// directories, the data entries, the names, then the data, each piece
// aligned to 8 bytes. Directory dates are 0, so the same resources always
// give the same bytes.
std::vector<uint8_t> BuildResources(const std::vector<Resource>& resources, uint32_t sectionAddress);

}  // namespace kazpe
