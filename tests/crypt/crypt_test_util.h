// What the cipher tests share: hex fixtures and running a check once per way
// (table-driven, AES instructions, ...) the processor offers.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "crypt/crypt_paths.h"

namespace crypttest {

typedef std::vector<uint8_t> Bytes;

inline Bytes FromHex(const std::string& hex) {
  Bytes out;
  int high = -1;
  for (char ch : hex) {
    int v = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10 : -1;
    if (v < 0) continue;  // spaces between groups
    if (high < 0) {
      high = v;
    } else {
      out.push_back((uint8_t)(high << 4 | v));
      high = -1;
    }
  }
  return out;
}

inline std::vector<AesPath> AesPaths() {
  std::vector<AesPath> paths;
  for (int p = 0; p <= (int)FastestAesPath(); p++) paths.push_back((AesPath)p);
  return paths;
}

inline std::vector<Sha1Path> Sha1Paths() {
  std::vector<Sha1Path> paths;
  for (int p = 0; p <= (int)FastestSha1Path(); p++) paths.push_back((Sha1Path)p);
  return paths;
}

inline const char* PathName(AesPath p) {
  return p == AesPath::Vaes ? "256-bit AES instructions" : p == AesPath::AesNi ? "AES instructions" : "tables";
}
inline const char* PathName(Sha1Path p) { return p == Sha1Path::ShaNi ? "SHA instructions" : "plain"; }

// A test that pins a way gives the fastest back when it ends.
struct FastestPathsAfterwards {
  ~FastestPathsAfterwards() {
    SelectAesPath(FastestAesPath());
    SelectSha1Path(FastestSha1Path());
  }
};

}  // namespace crypttest
