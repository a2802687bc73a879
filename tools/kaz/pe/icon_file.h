// An .ico file, checked, and the two kinds of resource a program keeps it
// as: one icon resource per image, and the group that lists them by id
// (the group has the file's directory with ids in place of file offsets).
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

namespace kazpe {

struct IconImage {
  uint8_t width = 0, height = 0;  // 0 means 256
  uint8_t colorCount = 0;
  uint16_t planes = 0, bitCount = 0;
  std::vector<uint8_t> data;      // a PNG file or a bitmap header and its pixels
};

// The images of an .ico file. Refused, with a reason: a bad header, no
// image or too many, an entry or image outside the file, an image larger
// than the largest an icon holds, an image that is neither PNG nor a
// bitmap. Planes and bit count left 0 by the file are taken from the image.
bool ParseIconFile(const std::vector<uint8_t>& file, std::vector<IconImage>* images, std::string* why);

// The group resource for images stored under ids (same order).
std::vector<uint8_t> IconGroupData(const std::vector<IconImage>& images, const std::vector<uint16_t>& ids);

// The ids a group resource lists; false when it is cut short or not a
// group of icons.
bool IconGroupIds(const std::vector<uint8_t>& group, std::vector<uint16_t>* ids);

}  // namespace kazpe
