/*
 * Reads a module's version resource into a VersionInfo, changes it from option text, and writes it
 * back as bytes. ReadNode decodes one node's header, key and value bounds, and EachChild walks a
 * node's children by those bounds. ParseVersionResource nests three such walks to collect the
 * fixed words, the first string table and the Translation values. ApplyVersionText checks
 * "Name=value" pairs, sets the fixed version words from FileVersion and ProductVersion, and
 * replaces or appends strings. BuildVersionResource emits the tree with NodeWriter, whose begin
 * and end calls must nest like the nodes.
 */
#include "kaz/pe/version_info.h"

#include "kaz/io/kaz_text.h"
#include "kaz/pe/pe_bytes.h"

namespace kazpe {

namespace {

enum : uint32_t {
  NodeHeaderSize = 6,   // length, value length, type
  TextNode = 1,
  BinaryNode = 0,
  MaxNodeLength = 0xFFFF,
  MaxValueBytes = 1024,  // of one --version-info value, in UTF-8
  // The fixed numbers: their words.
  FixedSignature = 0xFEEF04BD,
  FixedStructVersion = 0x00010000,
  // Word indices into VersionInfo::fixed: each version takes this word (its first two numbers) and
  // the next one (its last two).
  FileVersionHigh = 2,
  ProductVersionHigh = 4,
  FlagsMaskWord = 6,
  OsWord = 8,
  FileTypeWord = 9,
  AllFlags = 0x3F,
  OsNtWindows32 = 0x00040004,
  FileTypeApplication = 1,
};

// The names Explorer and the system know.
const char* const KnownNames[] = {"Comments",      "CompanyName",     "FileDescription", "FileVersion",
                                  "InternalName",  "LegalCopyright",  "LegalTrademarks", "OriginalFilename",
                                  "PrivateBuild",  "ProductName",     "ProductVersion",  "SpecialBuild"};

// Always false, so a caller can return Refuse(...) directly.
bool Refuse(std::string* why, const std::string& reason) {
  *why = reason;
  return false;
}

// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
size_t Align4(size_t at) { return (at + 3) & ~(size_t)3; }

// One node as found in the data: positions count from the resource's start,
// which is where the 4-byte alignment counts from.
struct Node {
  std::u16string key;
  uint32_t type = 0;
  size_t valueAt = 0, valueSize = 0;
  size_t childrenAt = 0, end = 0;
};

// Refuses only a header, length or unterminated key that runs past limit; value bounds are clamped
// to the node instead. For "VS_VERSION_INFO" at 0, the key's 16 units end at 38, so valueAt is 40.
bool ReadNode(const std::vector<uint8_t>& d, size_t at, size_t limit, Node* n) {
  if (at + NodeHeaderSize > limit) return false;
  size_t length = Get16(&d[at]);
  if (length < NodeHeaderSize || at + length > limit) return false;
  n->end = at + length;
  size_t valueLength = Get16(&d[at + 2]);
  n->type = Get16(&d[at + 4]);
  n->key.clear();
  size_t p = at + NodeHeaderSize;
  for (;; p += 2) {
    if (p + 2 > n->end) return false;
    char16_t c = (char16_t)Get16(&d[p]);
    if (c == 0) break;
    n->key += c;
  }
  n->valueAt = Align4(p + 2);
  // Padding after the key may reach past a short node; the value then starts, empty, at its end.
  if (n->valueAt > n->end) n->valueAt = n->end;
  // Text values count UTF-16 units; some tools count bytes there, so the
  // value never reaches past its node either way.
  n->valueSize = n->type == TextNode ? 2 * valueLength : valueLength;
  if (n->valueAt + n->valueSize > n->end) n->valueSize = n->end - n->valueAt;
  // This may lie beyond end, in which case EachChild finds no children.
  n->childrenAt = Align4(n->valueAt + n->valueSize);
  return true;
}

// Calls visit(child) for each child node of n; false when one is damaged.
template <typename Visit>
bool EachChild(const std::vector<uint8_t>& d, const Node& n, Visit visit) {
  // Stops when fewer than 6 bytes remain, so trailing padding is not read as a node.
  for (size_t at = n.childrenAt; at + NodeHeaderSize <= n.end;) {
    Node child;
    if (!ReadNode(d, at, n.end, &child)) return false;
    visit(child);
    at = Align4(child.end);
  }
  return true;
}

// Stops at the first zero unit, so a size counted in bytes only adds padding that is never read.
std::u16string TextValue(const std::vector<uint8_t>& d, const Node& n) {
  std::u16string s;
  for (size_t p = n.valueAt; p + 2 <= n.valueAt + n.valueSize; p += 2) {
    char16_t c = (char16_t)Get16(&d[p]);
    if (c == 0) break;
    s += c;
  }
  return s;
}

// Each node's length is unknown until its children are written, so begin leaves a zero placeholder
// that end(start) fills in.
class NodeWriter {
 public:
  explicit NodeWriter(std::vector<uint8_t>* out) : out_(*out) {}

  size_t begin(const std::u16string& key, size_t valueLength, uint32_t type) {
    PadTo(out_, 4);
    size_t start = out_.size();
    Put16(out_, 0);  // the length, once the node is complete
    Put16(out_, (uint32_t)valueLength);
    Put16(out_, type);
    putText(key);
    PadTo(out_, 4);
    return start;
  }
  void putText(const std::u16string& text) {
    for (char16_t c : text) Put16(out_, c);
    Put16(out_, 0);
  }
  // False when the node is longer than its length field holds.
  bool end(size_t start) {
    // Counts everything from the node's start, children included.
    size_t length = out_.size() - start;
    Set16(&out_[start], (uint32_t)length);
    return length <= MaxNodeLength;
  }

 private:
  std::vector<uint8_t>& out_;
};

// "1.2.3.4", "2.0 beta": up to four numbers of 16 bits joined by dots at
// the start; the rest is free text.
bool ParseVersionNumbers(const std::string& text, uint32_t* high, uint32_t* low) {
  uint32_t parts[4] = {0, 0, 0, 0};
  size_t p = 0;
  for (int k = 0; k < 4; k++) {
    if (p >= text.size() || text[p] < '0' || text[p] > '9') return false;
    uint32_t v = 0;
    for (; p < text.size() && text[p] >= '0' && text[p] <= '9'; p++) {
      v = v * 10 + (uint32_t)(text[p] - '0');
      if (v > 0xFFFF) return false;
    }
    parts[k] = v;
    // Leaves after the fourth number so a further dot is seen as an error below.
    if (p >= text.size() || text[p] != '.' || k == 3) break;
    p++;
  }
  if (p < text.size() && (text[p] == '.' || (text[p] >= '0' && text[p] <= '9'))) return false;
  *high = parts[0] << 16 | parts[1];
  *low = parts[2] << 16 | parts[3];
  return true;
}

bool IsKnownName(const std::string& name) {
  for (const char* known : KnownNames)
    if (name == known) return true;
  return false;
}

// Keeps an existing key's position and replaces its value; only new keys are appended.
void SetString(VersionInfo* info, const std::u16string& key, const std::u16string& value) {
  for (auto& kv : info->strings)
    if (kv.first == key) {
      kv.second = value;
      return;
    }
  info->strings.emplace_back(key, value);
}

// The pairs of the option text, unescaped.
bool SplitPairs(const std::string& text, std::vector<std::pair<std::string, std::string>>* pairs, std::string* why) {
  std::string piece;
  std::vector<std::string> pieces;
  for (size_t i = 0; i <= text.size(); i++) {
    if (i == text.size() || text[i] == ';') {
      if (!piece.empty()) pieces.push_back(piece);
      piece.clear();
    } else if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == ';' || text[i + 1] == '\\')) {
      piece += text[++i];
    } else {
      piece += text[i];
    }
  }
  for (const std::string& p : pieces) {
    size_t eq = p.find('=');
    if (eq == std::string::npos || eq == 0) return Refuse(why, "\"" + p + "\" is not Name=value");
    pairs->emplace_back(p.substr(0, eq), p.substr(eq + 1));
  }
  return true;
}

}  // namespace

// Word 0 is the signature that ParseVersionResource checks for.
VersionInfo::VersionInfo() {
  for (uint32_t& w : fixed) w = 0;
  fixed[0] = FixedSignature;
  fixed[1] = FixedStructVersion;
  fixed[FlagsMaskWord] = AllFlags;
  fixed[OsWord] = OsNtWindows32;
  fixed[FileTypeWord] = FileTypeApplication;
}

bool ParseVersionResource(const std::vector<uint8_t>& data, VersionInfo* info, std::string* why) {
  *info = VersionInfo();
  info->translations.clear();
  Node root;
  if (!ReadNode(data, 0, data.size(), &root) || root.key != u"VS_VERSION_INFO")
    return Refuse(why, "its version resource is damaged");
  // The fixed words are taken only when all 13 are present and begin with the signature; otherwise
  // the defaults stay.
  if (root.valueSize >= 4 * FixedInfoWords && Get32(&data[root.valueAt]) == FixedSignature)
    for (size_t w = 0; w < FixedInfoWords; w++) info->fixed[w] = Get32(&data[root.valueAt + 4 * w]);
  bool tableSeen = false, intact = true;
  // Each walk's result is joined with intact, which inner lambdas may already have cleared, so a
  // failure deep inside is not overwritten.
  intact = EachChild(data, root, [&](const Node& group) {
    if (group.key == u"StringFileInfo") {
      intact = EachChild(data, group, [&](const Node& table) {
        // Only the first string table is kept; later ones are skipped.
        if (tableSeen) return;
        tableSeen = true;
        info->tableKey = table.key;
        intact = EachChild(data, table, [&](const Node& s) { info->strings.emplace_back(s.key, TextValue(data, s)); }) && intact;
      }) && intact;
    } else if (group.key == u"VarFileInfo") {
      intact = EachChild(data, group, [&](const Node& var) {
        if (var.key != u"Translation") return;
        // Each four bytes are one translation; a trailing partial group is ignored.
        for (size_t p = var.valueAt; p + 4 <= var.valueAt + var.valueSize; p += 4)
          info->translations.push_back(Get32(&data[p]));
      }) && intact;
    }
  }) && intact;
  if (!intact) return Refuse(why, "its version resource is damaged");
  // A resource without Translation values gets the default pair.
  if (info->translations.empty()) info->translations = VersionInfo().translations;
  return true;
}

bool BuildVersionResource(const VersionInfo& info, std::vector<uint8_t>* out, std::string* why) {
  out->clear();
  NodeWriter w(out);
  // The root's value is the 52 bytes of fixed words, written straight after its header.
  size_t root = w.begin(u"VS_VERSION_INFO", 4 * FixedInfoWords, BinaryNode);
  for (uint32_t word : info.fixed) Put32(*out, word);
  size_t group = w.begin(u"StringFileInfo", 0, TextNode);
  size_t table = w.begin(info.tableKey, 0, TextNode);
  bool fits = true;
  for (const auto& kv : info.strings) {
    // The value length counts UTF-16 units with the terminator: "Acme" gives 5.
    size_t s = w.begin(kv.first, kv.second.size() + 1, TextNode);
    w.putText(kv.second);
    // Each end runs even after a failure, so every node's length field is still written before the
    // refusal.
    fits = w.end(s) && fits;
  }
  fits = w.end(table) && fits;
  fits = w.end(group) && fits;
  group = w.begin(u"VarFileInfo", 0, TextNode);
  size_t var = w.begin(u"Translation", 4 * info.translations.size(), BinaryNode);
  for (uint32_t t : info.translations) Put32(*out, t);
  fits = w.end(var) && fits;
  fits = w.end(group) && fits;
  fits = w.end(root) && fits;
  if (!fits) return Refuse(why, "the version strings are too long (64 KiB in all)");
  return true;
}

// Pairs are applied in order, and the first bad one stops the loop, so pairs before it have
// already changed info.
bool ApplyVersionText(const std::string& text, VersionInfo* info, std::string* why) {
  std::vector<std::pair<std::string, std::string>> pairs;
  if (!SplitPairs(text, &pairs, why)) return false;
  if (pairs.empty()) return Refuse(why, "it names no value");
  for (const auto& kv : pairs) {
    const std::string& name = kv.first;
    if (!IsKnownName(name)) {
      std::string known;
      for (const char* k : KnownNames) known += std::string(known.empty() ? "" : ", ") + k;
      return Refuse(why, "unknown name " + name + " (known: " + known + ")");
    }
    // The limit is measured in UTF-8 bytes, before conversion.
    if (kv.second.size() > MaxValueBytes)
      return Refuse(why, "the value of " + name + " is longer than " + std::to_string((unsigned)MaxValueBytes) + " bytes");
    if (name == "FileVersion" || name == "ProductVersion") {
      // ProductVersion "3.1" sets fixed[4] to 0x00030001 and fixed[5] to 0.
      size_t high = name == "FileVersion" ? FileVersionHigh : ProductVersionHigh;
      if (!ParseVersionNumbers(kv.second, &info->fixed[high], &info->fixed[high + 1]))
        return Refuse(why, name + " must begin with a version such as 1.2.3.4 (numbers up to 65535)");
    }
    // The whole text is stored as the string, words after the numbers included.
    SetString(info, Utf8ToUtf16(name), Utf8ToUtf16(kv.second));
  }
  return true;
}

// Points into info.strings at the first match, so it is valid only until those strings change.
const std::u16string* FindVersionString(const VersionInfo& info, const std::u16string& key) {
  for (const auto& kv : info.strings)
    if (kv.first == key) return &kv.second;
  return nullptr;
}

}  // namespace kazpe
