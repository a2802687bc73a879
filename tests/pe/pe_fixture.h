// Small Windows programs made at run time for the tests of kaz's module
// editor: headers, a code section, the resource section and what follows
// it, the data directories pointing where they should, and bytes appended
// behind the image. Nothing runs them; the editor only has to find its way
// through them and keep them consistent.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kaz/pe/pe_bytes.h"
#include "kaz/pe/pe_image.h"
#include "kaz/pe/pe_resources.h"

typedef std::vector<uint8_t> Bytes;

enum : uint32_t {
  FixtureFileAlignment = 0x200,
  FixtureSectionAlignment = 0x1000,
  FixtureResourcesAt = 0x2000,  // address of the resource section
  FixtureHeadersSize = 0x400,
};

struct ProgramLayout {
  bool plus = false;                 // PE32+ (x64) rather than PE32 (x86)
  std::vector<kazpe::Resource> resources;
  // What follows the resources: base relocations (movable), a data section
  // (not movable), or nothing.
  enum Behind { Relocations, Data, Nothing } behind = Relocations;
  Bytes overlay;                     // appended behind the image
};

inline Bytes TextBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline kazpe::Resource MakeResource(uint16_t type, uint16_t name, const Bytes& data, uint16_t language = 0x0409) {
  kazpe::Resource r;
  r.type = kazpe::NumberedId(type);
  r.name = kazpe::NumberedId(name);
  r.language = language;
  r.data = data;
  return r;
}

// Where the fixture puts things, read back by the tests.
struct ProgramFacts {
  size_t optionalHeader, directories, sectionTable;
};

inline ProgramFacts FactsOf(const Bytes& program) {
  size_t pe = kazpe::Get32(&program[0x3C]);
  size_t optional = pe + 24;
  bool plus = kazpe::Get16(&program[optional]) == 0x20B;
  return {optional, optional + (plus ? 112u : 96u), optional + kazpe::Get16(&program[pe + 4 + 16])};
}

inline Bytes MakeProgram(const ProgramLayout& layout) {
  using namespace kazpe;
  Bytes resources = BuildResources(layout.resources, FixtureResourcesAt);
  struct Piece {
    const char* name;
    uint32_t address;
    Bytes data;
    uint32_t flags;
  };
  std::vector<Piece> pieces;
  pieces.push_back({".text", 0x1000, Bytes(0x180, 0xCC), 0x60000020});
  pieces.push_back({".rsrc", FixtureResourcesAt, resources, 0x40000040});
  uint32_t behindAt = (uint32_t)AlignUp(FixtureResourcesAt + resources.size(), FixtureSectionAlignment);
  if (layout.behind == ProgramLayout::Relocations) {
    Bytes block;  // one page's block: its address, its size, two entries
    Put32(block, 0x1000);
    Put32(block, 12);
    Put16(block, 0xA010);
    Put16(block, 0xA020);
    pieces.push_back({".reloc", behindAt, block, 0x42000040});
  } else if (layout.behind == ProgramLayout::Data) {
    pieces.push_back({".data", behindAt, Bytes(0x40, 0x11), 0xC0000040});
  }

  size_t optionalSize = layout.plus ? 240 : 224;
  Bytes out(FixtureHeadersSize, 0);
  out[0] = 'M';
  out[1] = 'Z';
  Set32(&out[0x3C], 0x40);
  memcpy(&out[0x40], "PE\0\0", 4);
  size_t coff = 0x44, optional = coff + 20;
  Set16(&out[coff], layout.plus ? 0x8664 : 0x14C);
  Set16(&out[coff + 2], (uint32_t)pieces.size());
  Set16(&out[coff + 16], (uint32_t)optionalSize);
  Set16(&out[coff + 18], 0x0102);
  Set16(&out[optional], layout.plus ? 0x20B : 0x10B);
  Set32(&out[optional + 32], FixtureSectionAlignment);
  Set32(&out[optional + 36], FixtureFileAlignment);
  Set32(&out[optional + 60], FixtureHeadersSize);
  Set32(&out[optional + (layout.plus ? 108 : 92)], 16);
  size_t directories = optional + (layout.plus ? 112 : 96);
  Set32(&out[directories + 2 * 8], FixtureResourcesAt);
  Set32(&out[directories + 2 * 8 + 4], (uint32_t)resources.size());
  size_t table = optional + optionalSize;
  for (size_t i = 0; i < pieces.size(); i++) {
    const Piece& p = pieces[i];
    uint8_t* h = &out[table + 40 * i];
    memcpy(h, p.name, strlen(p.name));
    Set32(h + 8, (uint32_t)p.data.size());
    Set32(h + 12, p.address);
    Set32(h + 16, (uint32_t)AlignUp(p.data.size(), FixtureFileAlignment));
    Set32(h + 20, (uint32_t)out.size());
    Set32(h + 36, p.flags);
    out.insert(out.end(), p.data.begin(), p.data.end());
    out.resize(AlignUp(out.size(), FixtureFileAlignment), 0);
    if (std::string(p.name) == ".reloc") {
      Set32(&out[directories + 5 * 8], p.address);
      Set32(&out[directories + 5 * 8 + 4], (uint32_t)p.data.size());
    }
  }
  const Piece& last = pieces.back();
  Set32(&out[optional + 56], (uint32_t)AlignUp(last.address + last.data.size(), FixtureSectionAlignment));
  out.insert(out.end(), layout.overlay.begin(), layout.overlay.end());
  return out;
}

// A module built by this tree's Windows flavours, beside the build that
// runs the tests ($KAZ_BUILD/../win64/kazsfx.exe); empty when there is none.
inline Bytes BuiltModule(const char* flavour) {
  const char* build = std::getenv("KAZ_BUILD");
  if (!build) return Bytes();
  std::ifstream in(std::string(build) + "/../" + flavour + "/kazsfx.exe", std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The resources in a program's resource section, and the section's address
// in *at; empty, with a failure recorded, when they cannot be read.
inline std::vector<kazpe::Resource> ResourcesOf(const Bytes& program, uint32_t* at = nullptr) {
  kazpe::PeImage image;
  std::string why;
  std::vector<kazpe::Resource> out;
  if (!image.parse(program, &why)) {
    ADD_FAILURE() << why;
    return out;
  }
  kazpe::Directory d = image.directory(kazpe::DirResources);
  const kazpe::Section& s = image.sections()[image.sectionOf(d.address)];
  if (at) *at = d.address;
  EXPECT_TRUE(kazpe::ParseResources(&image.bytes()[s.rawPointer], s.rawSize, d.address, &out, &why)) << why;
  return out;
}
