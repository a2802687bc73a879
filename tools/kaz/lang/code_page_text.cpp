/*
 * Converts UTF-8 text into a given Windows code page and fails rather than substituting a
 * character. Code page 65001 is only checked for valid UTF-8. Other code pages go to Convert,
 * which on Windows passes each character through WideCharToMultiByte and on other systems hands
 * the whole text to iconv under the name CP followed by the number.
 */
#include "kaz/lang/code_page_text.h"

#include "platform/plat_utf8.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <errno.h>
#include <iconv.h>
#endif

namespace {

const int Utf8CodePage = 65001;

// The character at the start of the UTF-8 text p.
uint32_t FirstCharacter(const char* p, size_t n) {
  size_t used;
  uint32_t c = DecodeUtf8((const uint8_t*)p, n, &used);
  return c == Utf8Invalid ? ReplacementCharacter : c;
}

#ifdef _WIN32

// One character at a time, so that the one without a form is named.
bool Convert(const std::string& text, int codePage, std::string* out, uint32_t* bad) {
  const uint8_t* p = (const uint8_t*)text.data();
  for (size_t i = 0, n = text.size(); i < n;) {
    size_t used;
    uint32_t c = DecodeUtf8(p + i, n - i, &used);
    WChar units[2];
    int count = EncodeUtf16(c == Utf8Invalid ? ReplacementCharacter : c, units);
    char bytes[8];
    BOOL replaced = FALSE;
    int made = WideCharToMultiByte((UINT)codePage, WC_NO_BEST_FIT_CHARS, (LPCWSTR)units, count,
                                   bytes, sizeof bytes, nullptr, &replaced);
    // A failed call with ERROR_INVALID_PARAMETER is taken as an unknown code page and reported as
    // 0. Any other failure, a replaced character or bad UTF-8 reports the character at i, which
    // has not been passed yet.
    if (made <= 0 || replaced || c == Utf8Invalid) {
      *bad = made <= 0 && GetLastError() == ERROR_INVALID_PARAMETER ? 0 : FirstCharacter(text.data() + i, n - i);
      return false;
    }
    out->append(bytes, (size_t)made);
    i += used;
  }
  return true;
}

#else

bool Convert(const std::string& text, int codePage, std::string* out, uint32_t* bad) {
  std::string name = "CP" + std::to_string(codePage);
  iconv_t converter = iconv_open(name.c_str(), "UTF-8");
  if (converter == (iconv_t)-1) {
    *bad = 0;
    return false;
  }
  char* in = const_cast<char*>(text.data());
  size_t left = text.size();
  bool ok = true;
  while (left > 0) {
    char buffer[256];
    char* at = buffer;
    size_t room = sizeof buffer;
    size_t done = iconv(converter, &in, &left, &at, &room);
    out->append(buffer, (size_t)(at - buffer));
    // E2BIG only means the 256-byte buffer is full, so converting goes on once its bytes are
    // appended. Any other error leaves in at the input where iconv stopped.
    if (done == (size_t)-1 && errno != E2BIG) {
      *bad = FirstCharacter(in, left);
      ok = false;
      break;
    }
  }
  iconv_close(converter);
  return ok;
}

#endif

}  // namespace

bool Utf8ToCodePage(const std::string& text, int codePage, std::string* out, uint32_t* bad) {
  out->clear();
  *bad = 0;
  if (codePage == Utf8CodePage) {
    // Bad UTF-8 would reach the module as it stands.
    for (size_t i = 0; i < text.size();) {
      size_t used;
      if (DecodeUtf8((const uint8_t*)text.data() + i, text.size() - i, &used) == Utf8Invalid) {
        *bad = ReplacementCharacter;
        return false;
      }
      i += used;
    }
    *out = text;
    return true;
  }
  return Convert(text, codePage, out, bad);
}
