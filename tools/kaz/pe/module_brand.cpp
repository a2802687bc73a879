/*
 * Turns a module's bytes into the piece an installer is built on. PrepareModule tells a Windows
 * program from any other, drops a signature, and hands the image to Brand when branding is asked.
 * Brand reads the resource section into a flat list of resources, lets ReplaceIcon, WriteVersion
 * and SetAdministrator edit that list in that order, then rebuilds the tree and has PeImage put it
 * in place of the old section. Each step reports failure through why and stops there. The finished
 * bytes are checked last against the archive's signature and the window the installer scans.
 */
#include "kaz/pe/module_brand.h"

#include <string.h>

#include <algorithm>
#include <set>

#include "format/archive_blocks.h"
#include "kaz/pe/icon_file.h"
#include "kaz/pe/pe_image.h"
#include "kaz/pe/pe_resources.h"
#include "kaz/pe/version_info.h"
#include "resources/resource_ids.h"

namespace kazpe {

namespace {

// The ids of the manifest SetAdministrator edits and of a version resource WriteVersion creates.
enum : uint16_t { ManifestId = 1, VersionId = 1 };

bool Refuse(std::string* why, const std::string& reason) {
  *why = reason;
  return false;
}

bool IsIconGroup(const Resource& r, uint16_t id) { return r.type == NumberedId(TypeGroupIcon) && r.name == NumberedId(id); }

// Icon group 100 and the images only it uses make way for the new ones,
// which take the lowest ids no other icon has, in the group's language.
void ReplaceIcon(std::vector<Resource>* resources, const std::vector<IconImage>& images) {
  // New resources take the language of the old group 100 when there is one, otherwise
  // ModuleLanguage.
  uint16_t language = ModuleLanguage;
  // Images listed by group 100 and images listed by any other group; an image in both is kept. For
  // example, group 100 listing 1 and 2 and another group listing 2 and 3 removes only image 1.
  std::set<uint16_t> oldImages, keptImages;
  for (const Resource& r : *resources) {
    if (r.type != NumberedId(TypeGroupIcon)) continue;
    std::vector<uint16_t> ids;
    IconGroupIds(r.data, &ids);
    bool ours = IsIconGroup(r, ProgramIconId);
    if (ours) language = r.language;
    (ours ? oldImages : keptImages).insert(ids.begin(), ids.end());
  }
  resources->erase(std::remove_if(resources->begin(), resources->end(),
                                  [&](const Resource& r) {
                                    // Only icon images with numbered names are removed; a named
                                    // icon image is never touched.
                                    bool image = r.type == NumberedId(TypeIcon) && r.name.name.empty() &&
                                                 oldImages.count(r.name.id) && !keptImages.count(r.name.id);
                                    return image || IsIconGroup(r, ProgramIconId);
                                  }),
                   resources->end());
  // The ids of every icon image left, so that new images skip them: with 2 and 3 left, three new
  // images get 1, 4 and 5.
  std::set<uint16_t> taken;
  for (const Resource& r : *resources)
    if (r.type == NumberedId(TypeIcon) && r.name.name.empty()) taken.insert(r.name.id);
  std::vector<uint16_t> ids;
  uint16_t next = 1;
  for (const IconImage& image : images) {
    while (taken.count(next)) next++;
    ids.push_back(next);
    Resource r;
    r.type = NumberedId(TypeIcon);
    r.name = NumberedId(next++);
    r.language = language;
    r.data = image.data;
    resources->push_back(std::move(r));
  }
  Resource group;
  group.type = NumberedId(TypeGroupIcon);
  group.name = NumberedId(ProgramIconId);
  group.language = language;
  // The group lists the images in the order given, with the ids just chosen for them.
  group.data = IconGroupData(images, ids);
  resources->push_back(std::move(group));
}

// The version resource rewritten with the given strings over the module's
// own, or made from them when the module has none.
bool WriteVersion(std::vector<Resource>* resources, const std::string& text, std::string* why) {
  // Only the first version resource is read and rewritten; any other is left as it is.
  Resource* found = nullptr;
  for (Resource& r : *resources)
    if (r.type == NumberedId(TypeVersion)) {
      found = &r;
      break;
    }
  VersionInfo info;
  if (found && !ParseVersionResource(found->data, &info, why)) return false;
  std::string reason;
  if (!ApplyVersionText(text, &info, &reason)) return Refuse(why, "--version-info: " + reason);
  // A refused text has already returned, so the list only grows when a resource will be built for
  // it.
  if (!found) {
    resources->push_back(Resource());
    found = &resources->back();
    found->type = NumberedId(TypeVersion);
    found->name = NumberedId(VersionId);
    found->language = ModuleLanguage;
  }
  return BuildVersionResource(info, &found->data, why);
}

bool SetAdministrator(std::vector<Resource>* resources, std::string* why) {
  for (Resource& r : *resources)
    if (r.type == NumberedId(TypeManifest) && r.name == NumberedId(ManifestId)) {
      if (RequireAdministrator(&r.data)) return true;
      return Refuse(why, "its manifest names no execution level to change");
    }
  return Refuse(why, "it has no manifest to set the execution level in");
}

bool Brand(PeImage* image, const ModuleBranding& branding, std::string* why) {
  std::vector<IconImage> images;
  std::string reason;
  // The icon is checked before the module is touched, so a bad .ico refuses without reading the
  // resources.
  if (!branding.icon.empty() && !ParseIconFile(branding.icon, &images, &reason))
    return Refuse(why, "the icon is refused: " + reason);
  Directory directory = image->directory(DirResources);
  int s = directory.size ? image->sectionOf(directory.address) : -1;
  if (s < 0) return Refuse(why, "it has no resources");
  const Section& section = image->sections()[s];
  // The tree's offset within its section. replaceResources later insists it be 0, but reading
  // works from anywhere inside the section's file data.
  uint32_t skip = directory.address - section.virtualAddress;
  if (skip >= section.rawSize) return Refuse(why, "its resources lie outside its file");
  std::vector<Resource> resources;
  // The slice runs from the tree to the end of the section's file data, which parse() already
  // checked lies inside the file.
  if (!ParseResources(&image->bytes()[section.rawPointer + skip], section.rawSize - skip, directory.address, &resources,
                      &reason))
    return Refuse(why, "its resources cannot be read: " + reason);
  if (!images.empty()) ReplaceIcon(&resources, images);
  if (!branding.versionText.empty() && !WriteVersion(&resources, branding.versionText, why)) return false;
  if (branding.requireAdministrator && !SetAdministrator(&resources, why)) return false;
  // The tree is rebuilt for the same address it was read from.
  return image->replaceResources(BuildResources(resources, directory.address), why);
}

bool HoldsArchiveSignature(const std::vector<uint8_t>& bytes) {
  uint8_t signature[SignatureSize];
  GetSignature(signature);
  // Searches the whole module, headers and overlay included, for the bytes GetSignature gives.
  return std::search(bytes.begin(), bytes.end(), signature, signature + SignatureSize) != bytes.end();
}

bool FitsTheWindow(uint64_t size, bool branded, std::string* why) {
  // A size equal to LastArchiveStart still fits.
  if (size <= LastArchiveStart) return true;
  return Refuse(why, std::string(branded ? "as branded it" : "it") + " takes " + std::to_string(size) +
                         " bytes; the installer looks for its archive only in its first " +
                         std::to_string(LastArchiveStart) + " bytes");
}

}  // namespace

bool RequireAdministrator(std::vector<uint8_t>* manifest) {
  std::string text(manifest->begin(), manifest->end());
  size_t element = text.find("requestedExecutionLevel");
  // Only the first requestedExecutionLevel element is looked at; close is where its tag ends, and
  // every later step stays before it.
  size_t close = element == std::string::npos ? element : text.find('>', element);
  if (close == std::string::npos) return false;
  // The attribute "level", not the end of another name that ends in it.
  size_t at = element;
  for (;;) {
    // Each search starts one past the previous hit, so at is always past element and text[at - 1]
    // exists; a name ending in level with a letter before it is skipped.
    at = text.find("level", at + 1);
    if (at == std::string::npos || at > close) return false;
    if (text[at - 1] == ' ' || text[at - 1] == '\t' || text[at - 1] == '\r' || text[at - 1] == '\n') break;
  }
  size_t p = at + 5;
  while (p < close && (text[p] == ' ' || text[p] == '\t')) p++;
  if (p >= close || text[p] != '=') return false;
  p++;
  while (p < close && (text[p] == ' ' || text[p] == '\t')) p++;
  // Either quote may open the value and the same one must close it inside the tag; for
  // level="asInvoker" the text between the quotes becomes requireAdministrator.
  if (p >= close || (text[p] != '"' && text[p] != '\'')) return false;
  size_t end = text.find(text[p], p + 1);
  if (end == std::string::npos || end > close) return false;
  text.replace(p + 1, end - p - 1, "requireAdministrator");
  manifest->assign(text.begin(), text.end());
  return true;
}

bool PrepareModule(std::vector<uint8_t> module, const ModuleBranding& branding, PreparedModule* out,
                   std::string* why) {
  *out = PreparedModule();
  out->windows = LooksLikePe(module);
  if (!out->windows) {
    if (branding.any())
      return Refuse(why, "it is not a Windows program; --icon, --version-info and --admin change Windows modules");
    // A module that is not a Windows program is passed through byte for byte.
    out->bytes.swap(module);
    return FitsTheWindow(out->bytes.size(), false, why);
  }
  PeImage image;
  std::string reason;
  if (!image.parse(std::move(module), &reason)) {
    // A module kaz cannot read is still appended to as it is, unless it
    // was to be changed.
    if (branding.any()) return Refuse(why, reason);
    out->bytes.swap(image.mutableBytes());
    return FitsTheWindow(out->bytes.size(), false, why);
  }
  // Certificates go before branding because replaceResources refuses a signed file; a certificate
  // table that cannot be removed refuses even an unbranded module.
  if (!image.removeCertificates(&out->signatureRemoved, why)) return false;
  if (branding.any() && !Brand(&image, branding, why)) return false;
  // The checksum covers the whole file, so it is recomputed only when bytes changed; an untouched
  // module keeps its own.
  if (out->signatureRemoved || branding.any()) image.updateChecksum();
  out->bytes.swap(image.mutableBytes());
  // Only branded modules are searched, since only their new resources could bring the signature
  // in.
  if (branding.any() && HoldsArchiveSignature(out->bytes))
    return Refuse(why, "its new resources hold the archive's signature, which the installer would take for its archive");
  return FitsTheWindow(out->bytes.size(), branding.any(), why);
}

}  // namespace kazpe
