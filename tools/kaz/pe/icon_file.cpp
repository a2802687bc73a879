#include "kaz/pe/icon_file.h"

#include <string.h>

#include "kaz/pe/pe_bytes.h"

namespace kazpe {

namespace {

enum : uint32_t {
  DirectoryHeaderSize = 6,  // reserved 0, type 1, count
  IconType = 1,
  FileEntrySize = 16,       // size and colours, planes, bit count, bytes, file offset
  GroupEntrySize = 14,      // the same with a 2-byte id for the offset
  EntryBytesAt = 8,
  EntryOffsetAt = 12,
  MaxImages = 64,           // a few sizes times a few colour depths is all an icon needs
  // The largest image an icon holds: 256 x 256 pixels of 32 bits behind
  // the largest bitmap header, with its 1-bit mask.
  LargestBitmapHeader = 124,
  MaxImageSize = LargestBitmapHeader + 256 * 256 * 4 + 256 * 256 / 8,
  // Bitmap headers an icon image may begin with (their own size first).
  InfoHeader = 40,
  InfoHeaderV4 = 108,
  InfoHeaderV5 = 124,
  BitmapPlanesAt = 12,
  BitmapBitCountAt = 14,
  // A PNG image's header chunk: bit depth and colour type.
  PngBitDepthAt = 24,
  PngColourTypeAt = 25,
  PngHeaderEnd = 26,
};
const uint8_t PngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

bool Refuse(std::string* why, const std::string& reason) {
  *why = reason;
  return false;
}

// Bits per pixel of a PNG image from its colour type and bit depth.
uint16_t PngBitsPerPixel(const std::vector<uint8_t>& png) {
  static const uint8_t Channels[7] = {1, 0, 3, 1, 2, 0, 4};
  uint8_t type = png[PngColourTypeAt];
  return type < 7 ? (uint16_t)(Channels[type] * png[PngBitDepthAt]) : 0;
}

// Checks that the image is one Windows can show and fills in what the
// file's entry left 0.
bool CheckImage(IconImage* image, size_t index, std::string* why) {
  const std::vector<uint8_t>& d = image->data;
  std::string which = "image " + std::to_string(index + 1);
  if (d.size() >= PngHeaderEnd && memcmp(d.data(), PngSignature, sizeof PngSignature) == 0) {
    if (image->planes == 0) image->planes = 1;
    if (image->bitCount == 0) image->bitCount = PngBitsPerPixel(d);
    return true;
  }
  uint32_t header = d.size() >= 4 ? Get32(d.data()) : 0;
  if ((header != InfoHeader && header != InfoHeaderV4 && header != InfoHeaderV5) || d.size() < header)
    return Refuse(why, which + " is neither a PNG image nor a bitmap");
  if (image->planes == 0) image->planes = Get16(&d[BitmapPlanesAt]);
  if (image->bitCount == 0) image->bitCount = Get16(&d[BitmapBitCountAt]);
  return true;
}

}  // namespace

bool ParseIconFile(const std::vector<uint8_t>& file, std::vector<IconImage>* images, std::string* why) {
  images->clear();
  if (file.size() < DirectoryHeaderSize || Get16(&file[0]) != 0 || Get16(&file[2]) != IconType)
    return Refuse(why, "it is not an icon file (bad header)");
  uint32_t count = Get16(&file[4]);
  if (count == 0) return Refuse(why, "it holds no image");
  if (count > MaxImages) return Refuse(why, "it holds " + std::to_string(count) + " images; at most " +
                                                std::to_string((unsigned)MaxImages) + " are taken");
  uint64_t directoryEnd = DirectoryHeaderSize + (uint64_t)count * FileEntrySize;
  if (directoryEnd > file.size()) return Refuse(why, "its list of images runs past the end of the file");
  for (uint32_t i = 0; i < count; i++) {
    const uint8_t* e = &file[DirectoryHeaderSize + i * FileEntrySize];
    uint32_t bytes = Get32(e + EntryBytesAt), offset = Get32(e + EntryOffsetAt);
    std::string which = "image " + std::to_string(i + 1);
    if (bytes == 0) return Refuse(why, which + " is empty");
    if (bytes > MaxImageSize)
      return Refuse(why, which + " has " + std::to_string(bytes) + " bytes; an icon image has at most " +
                             std::to_string((unsigned)MaxImageSize));
    if (offset < directoryEnd || (uint64_t)offset + bytes > file.size())
      return Refuse(why, which + " lies outside the file");
    IconImage image;
    image.width = e[0];
    image.height = e[1];
    image.colorCount = e[2];
    image.planes = Get16(e + 4);
    image.bitCount = Get16(e + 6);
    image.data.assign(file.begin() + offset, file.begin() + offset + bytes);
    if (!CheckImage(&image, i, why)) return false;
    images->push_back(std::move(image));
  }
  return true;
}

std::vector<uint8_t> IconGroupData(const std::vector<IconImage>& images, const std::vector<uint16_t>& ids) {
  std::vector<uint8_t> out;
  Put16(out, 0);
  Put16(out, IconType);
  Put16(out, (uint32_t)images.size());
  for (size_t i = 0; i < images.size(); i++) {
    const IconImage& image = images[i];
    out.push_back(image.width);
    out.push_back(image.height);
    out.push_back(image.colorCount);
    out.push_back(0);
    Put16(out, image.planes);
    Put16(out, image.bitCount);
    Put32(out, (uint32_t)image.data.size());
    Put16(out, ids[i]);
  }
  return out;
}

bool IconGroupIds(const std::vector<uint8_t>& group, std::vector<uint16_t>* ids) {
  ids->clear();
  if (group.size() < DirectoryHeaderSize || Get16(&group[2]) != IconType) return false;
  uint32_t count = Get16(&group[4]);
  if (DirectoryHeaderSize + (uint64_t)count * GroupEntrySize > group.size()) return false;
  for (uint32_t i = 0; i < count; i++)
    ids->push_back(Get16(&group[DirectoryHeaderSize + i * GroupEntrySize + GroupEntrySize - 2]));
  return true;
}

}  // namespace kazpe
