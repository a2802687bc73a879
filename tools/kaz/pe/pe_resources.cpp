/*
 * Converts a resource section between its three-level tree of type, name and language and a flat
 * list of Resource records. TreeReader walks the tree from offset 0, carrying the path so far in
 * one Resource and copying it out at each leaf together with the data it points at. BuildResources
 * sorts a copy of the list, and TreeWriter lays it out again in two passes. The first pass sums
 * the size of every directory and name; the second writes directories, data entries, names and
 * data into one buffer whose data addresses count from the given section address.
 */
#include "kaz/pe/pe_resources.h"

#include <algorithm>

#include "kaz/pe/pe_bytes.h"

namespace kazpe {

namespace {

enum : uint32_t {
  DirectoryHeaderSize = 16,  // flags, date, version, then the two counts
  NamedCountAt = 12,
  NumberedCountAt = 14,
  EntrySize = 8,             // name or id, then where it leads
  DataEntrySize = 16,        // address, size, code page, reserved
  HighBit = 0x80000000,      // a named entry; an entry leading to a directory
  DataAlignment = 8,
  // Far more than any module holds; they bound the walk of a tree whose
  // directories are shared between many entries.
  MaxResources = 4096,
  MaxEntriesWalked = 65536,
};

const int Levels = 3;  // type, name, language

class TreeReader {
 public:
  TreeReader(const uint8_t* section, size_t size, uint32_t address, std::vector<Resource>* out)
      : p_(section), size_(size), address_(address), out_(out) {}

  bool walk(uint32_t offset, int level, Resource& path, std::string* why) {
    if ((uint64_t)offset + DirectoryHeaderSize > size_) return fail(why, "a resource directory lies outside the section");
    // Named and numbered entries are read as one run, in the order they are stored.
    uint32_t count = (uint32_t)Get16(p_ + offset + NamedCountAt) + Get16(p_ + offset + NumberedCountAt);
    if ((uint64_t)offset + DirectoryHeaderSize + (uint64_t)count * EntrySize > size_)
      return fail(why, "a resource directory runs past the section");
    for (uint32_t i = 0; i < count; i++) {
      // walked_ counts entries across the whole walk, so a directory reached from many entries
      // still bounds the total.
      if (++walked_ > MaxEntriesWalked) return fail(why, "the resource tree has too many entries");
      const uint8_t* e = p_ + offset + DirectoryHeaderSize + i * EntrySize;
      uint32_t key = Get32(e), target = Get32(e + 4);
      ResourceId id;
      if (!readKey(key, &id, why)) return false;
      bool leadsToDirectory = (target & HighBit) != 0;
      // Levels 0 and 1 must lead to directories and level 2 to data, so the recursion never goes
      // deeper than three however the offsets point.
      if (leadsToDirectory != (level + 1 < Levels)) return fail(why, "the resource tree is not three levels deep");
      // path is overwritten level by level, so each leaf sees the type and name of the entries
      // above it.
      if (level == 0) path.type = id;
      if (level == 1) path.name = id;
      if (level + 1 < Levels) {
        if (!walk(target & ~HighBit, level + 1, path, why)) return false;
        continue;
      }
      if (!id.name.empty()) return fail(why, "a resource's language is a name");
      path.language = id.id;
      if (!readLeaf(target, path, why)) return false;
    }
    return true;
  }

 private:
  static bool fail(std::string* why, const char* reason) {
    *why = reason;
    return false;
  }

  bool readKey(uint32_t key, ResourceId* id, std::string* why) {
    if (!(key & HighBit)) {
      id->id = (uint16_t)key;
      return true;
    }
    uint32_t at = key & ~HighBit;
    // A name is a 16-bit count followed by that many UTF-16 code units, all inside the section.
    if ((uint64_t)at + 2 > size_) return fail(why, "a resource name lies outside the section");
    uint32_t length = Get16(p_ + at);
    if ((uint64_t)at + 2 + 2ull * length > size_) return fail(why, "a resource name runs past the section");
    if (length == 0) return fail(why, "a resource name is empty");
    for (uint32_t c = 0; c < length; c++) id->name += (char16_t)Get16(p_ + at + 2 + 2 * c);
    return true;
  }

  bool readLeaf(uint32_t at, const Resource& path, std::string* why) {
    if ((uint64_t)at + DataEntrySize > size_) return fail(why, "a resource's data entry lies outside the section");
    if (out_->size() >= MaxResources) return fail(why, "the module has too many resources");
    uint32_t address = Get32(p_ + at), length = Get32(p_ + at + 4);
    // Data addresses are memory addresses: subtracting the section address gives the offset into
    // the section, and the data must end inside it.
    if (address < address_ || (uint64_t)(address - address_) + length > size_)
      return fail(why, "a resource's data lies outside the section");
    out_->push_back(path);
    Resource& r = out_->back();
    r.codePage = Get32(p_ + at + 8);
    // Each resource gets its own copy of its data.
    r.data.assign(p_ + (address - address_), p_ + (address - address_) + length);
    return true;
  }

  const uint8_t* p_;
  size_t size_;
  uint32_t address_;
  std::vector<Resource>* out_;
  uint32_t walked_ = 0;
};

// The entries of one directory, each leading to the members it groups.
struct Branch {
  ResourceId key;
  std::vector<size_t> members;  // indexes into the sorted resources
};

// Groups consecutive members with an equal key.
std::vector<Branch> BranchesOf(const std::vector<size_t>& members, const std::vector<Resource>& all, int level) {
  std::vector<Branch> out;
  for (size_t m : members) {
    // Level 2 keys by language, wrapped as a numbered id so that one comparison serves all levels.
    ResourceId key = level == 0 ? all[m].type : level == 1 ? all[m].name : NumberedId(all[m].language);
    // Only neighbours are merged, which is why BuildResources sorts first; in unsorted input the
    // same key could open two entries.
    if (out.empty() || out.back().key != key) out.push_back(Branch{key, {}});
    out.back().members.push_back(m);
  }
  return out;
}

class TreeWriter {
 public:
  TreeWriter(const std::vector<Resource>& sorted, uint32_t address) : all_(sorted), address_(address) {}

  std::vector<uint8_t> build() {
    std::vector<size_t> everything(all_.size());
    for (size_t i = 0; i < everything.size(); i++) everything[i] = i;
    // First pass sizes every piece; the second writes them.
    measure(everything, 0);
    // Directories start at offset 0, then come one data entry per resource, then the names, then
    // the data from an 8-byte aligned offset. For 2 resources with directoriesEnd_ 0x60 and 0x14
    // bytes of names, entries start at 0x60, names at 0x80 and data at 0x98.
    entriesAt_ = directoriesEnd_;
    namesAt_ = entriesAt_ + (uint32_t)all_.size() * DataEntrySize;
    dataAt_ = (uint32_t)AlignUp(namesAt_ + namesSize_, DataAlignment);
    // The buffer is zero-filled up to dataAt_, and leaf data is appended after it.
    out_.assign(dataAt_, 0);
    nextDirectory_ = 0;
    nextEntry_ = entriesAt_;
    nextName_ = namesAt_;
    write(everything, 0);
    return out_;
  }

 private:
  void measure(const std::vector<size_t>& members, int level) {
    std::vector<Branch> branches = BranchesOf(members, all_, level);
    directoriesEnd_ += DirectoryHeaderSize + (uint32_t)branches.size() * EntrySize;
    for (const Branch& b : branches) {
      if (!b.key.name.empty()) namesSize_ += 2 + 2 * (uint32_t)b.key.name.size();
      if (level + 1 < Levels) measure(b.members, level + 1);
    }
  }

  // A directory, then each of its entries' directories in turn; the leaves'
  // data follows everything in the same order.
  uint32_t write(const std::vector<size_t>& members, int level) {
    std::vector<Branch> branches = BranchesOf(members, all_, level);
    // Directories are handed out in the same depth-first order measure counted them, so they end
    // exactly at directoriesEnd_.
    uint32_t at = nextDirectory_;
    nextDirectory_ += DirectoryHeaderSize + (uint32_t)branches.size() * EntrySize;
    uint32_t named = 0;
    for (const Branch& b : branches) named += !b.key.name.empty();
    Set16(&out_[at + NamedCountAt], named);
    Set16(&out_[at + NumberedCountAt], (uint32_t)branches.size() - named);
    for (size_t i = 0; i < branches.size(); i++) {
      // Leaves append their data: the entry is found again after each call.
      size_t e = at + DirectoryHeaderSize + i * EntrySize;
      uint32_t key = branches[i].key.name.empty() ? branches[i].key.id : writeName(branches[i].key.name) | HighBit;
      // A child directory's offset gets the high bit. A leaf writes only the first member of its
      // branch, so resources alike in type, name and language are written once, the first in the
      // given order.
      uint32_t target = level + 1 < Levels ? write(branches[i].members, level + 1) | HighBit
                                           : writeLeaf(all_[branches[i].members.front()]);
      Set32(&out_[e], key);
      Set32(&out_[e + 4], target);
    }
    return at;
  }

  uint32_t writeName(const std::u16string& name) {
    uint32_t at = nextName_;
    Set16(&out_[at], (uint32_t)name.size());
    for (size_t c = 0; c < name.size(); c++) Set16(&out_[at + 2 + 2 * c], name[c]);
    nextName_ += 2 + 2 * (uint32_t)name.size();
    return at;
  }

  uint32_t writeLeaf(const Resource& r) {
    uint32_t at = nextEntry_;
    nextEntry_ += DataEntrySize;
    // Each resource's data starts on an 8-byte boundary, and its address is the section address
    // plus its offset.
    PadTo(out_, DataAlignment);
    Set32(&out_[at], address_ + (uint32_t)out_.size());
    Set32(&out_[at + 4], (uint32_t)r.data.size());
    Set32(&out_[at + 8], r.codePage);
    out_.insert(out_.end(), r.data.begin(), r.data.end());
    return at;
  }

  const std::vector<Resource>& all_;
  uint32_t address_;
  uint32_t directoriesEnd_ = 0, namesSize_ = 0;
  uint32_t entriesAt_ = 0, namesAt_ = 0, dataAt_ = 0;
  uint32_t nextDirectory_ = 0, nextEntry_ = 0, nextName_ = 0;
  std::vector<uint8_t> out_;
};

bool ResourceOrder(const Resource& a, const Resource& b) {
  if (a.type != b.type) return a.type < b.type;
  if (a.name != b.name) return a.name < b.name;
  return a.language < b.language;
}

}  // namespace

bool ResourceId::operator<(const ResourceId& o) const {
  // Named ids sort before numbered ones, so each directory's named entries come first, as its
  // header's two counts expect; names compare by code unit and numbers by value.
  if (name.empty() != o.name.empty()) return !name.empty();
  return name.empty() ? id < o.id : name < o.name;
}

bool ParseResources(const uint8_t* section, size_t size, uint32_t sectionAddress, std::vector<Resource>* out,
                    std::string* why) {
  out->clear();
  Resource path;
  // The walk starts at the root directory, offset 0, level 0.
  return TreeReader(section, size, sectionAddress, out).walk(0, 0, path, why);
}

std::vector<uint8_t> BuildResources(const std::vector<Resource>& resources, uint32_t sectionAddress) {
  std::vector<Resource> sorted = resources;
  // A stable sort keeps equal resources in their given order, which decides the one that is
  // written.
  std::stable_sort(sorted.begin(), sorted.end(), ResourceOrder);
  return TreeWriter(sorted, sectionAddress).build();
}

}  // namespace kazpe
