/*
 * Makes a translated copy of an installer module. It reads the module's bytes and texts, then
 * finds where its own image ends, refusing a module that already carries an archive or unknown
 * appended bytes. The language file is parsed, checked against the module's texts and turned into
 * a translation block. Every error from these steps is collected, so one run reports them all, and
 * nothing is written when there is any. Only then are the module image and the new block written
 * to OUT.
 */
#include "kaz/cli/cmd_lang.h"

#include <stdio.h>

#include <vector>

#include "archive/archive_reader.h"
#include "format/archive_blocks.h"
#include "format/localization_block.h"
#include "kaz/io/file_scan.h"
#include "kaz/io/output_file.h"
#include "kaz/lang/language_file.h"
#include "kaz/lang/module_texts.h"
#include "kaz/lang/translation_block.h"

namespace {

// These values are the exit codes promised in the usage text.
const int ExitWritten = 0;
const int ExitUntranslated = 1;
const int ExitFailed = 2;

// An installer's archive must start where the module's search for it
// reaches (archive/archive_reader.h), and so must the block.
const uint64_t LargestTranslatedModule = SignatureScanWindow - 16;

int Usage(FILE* out) {
  fprintf(out,
          "usage: kaz sfx-lang MODULE LANGFILE OUT\n"
          "Writes OUT: the Windows module MODULE (kazsfx.exe) with the translation in\n"
          "LANGFILE, for kaz a --sfx OUT. LANGFILE is UTF-8 text, one line per text:\n"
          "  message \"Not enough memory\" = \"Nicht genug Arbeitsspeicher\"\n"
          "  STARTDLG \"Install\" = \"Installieren\"\n"
          "  codepage 1252          the ANSI code page of the systems it is for\n"
          "  size STARTDLG 120 110  a dialog 20%% wider and 10%% taller\n"
          "  layout rtl             dialogs laid out right to left\n"
          "Texts are quoted; \\n \\r \\t \\\" \\\\ are escapes; # starts a comment line.\n"
          "Every English text must be one the module shows there; the module's texts\n"
          "left without a translation are listed (they stay English).\n"
          "Exit code 0 when written, 1 when written with texts left in English, 2 when\n"
          "nothing was written.\n");
  // Help that was asked for counts as written (0); a wrong command line counts as failed (2).
  return out == stdout ? ExitWritten : ExitFailed;
}

// Appends 64 KiB chunks until read returns 0, so the caller passes an empty string. A negative
// count fails with why filled by the reader.
bool ReadWhole(const std::string& path, std::string* bytes, std::string* why) {
  InputFile in;
  if (!in.open(path, why)) return false;
  char buffer[1 << 16];
  for (;;) {
    long long n = in.read(buffer, sizeof buffer, why);
    if (n < 0) return false;
    if (n == 0) return true;
    bytes->append(buffer, (size_t)n);
  }
}

// Searches only the range [from, to), with to clamped to the data's size; an empty range never
// matches. Example: from 0 and to imageEnd search the module's own image only.
bool Contains(const std::string& bytes, size_t from, size_t to, const uint8_t* pattern, size_t n) {
  if (to > bytes.size()) to = bytes.size();
  if (from >= to) return false;
  return std::string(bytes, from, to - from).find(std::string((const char*)pattern, n)) != std::string::npos;
}

// Where the translated module's own bytes end: the image, without a block
// an earlier sfx-lang appended. "" when fine, else why the module cannot be
// translated.
std::string ModuleEnd(const std::string& module, const ModuleTexts& texts, uint64_t* end) {
  // The archive signature anywhere in the module means an archive is already attached, which is
  // refused.
  uint8_t signature[SignatureSize];
  GetSignature(signature);
  // The marker lets the module find its translation block. A copy inside the image would be found
  // first, so one there is refused.
  uint8_t marker[LocalizationMarkerSize];
  GetLocalizationMarker(marker);
  *end = texts.imageEnd;
  // The checks return the first reason found, in the order signature, marker inside the image,
  // foreign tail.
  if (Contains(module, 0, module.size(), signature, sizeof signature))
    return "it holds an archive already: give the module without one";
  if (Contains(module, 0, texts.imageEnd, marker, sizeof marker))
    return "its own code holds the translation block's marker, which it would find instead of the block";
  // Bytes past the image must start with the marker, meaning an earlier sfx-lang block. *end stays
  // imageEnd, so that old block is dropped and replaced. A tail shorter than the marker compares
  // unequal and is refused.
  if (module.size() > texts.imageEnd &&
      module.compare(texts.imageEnd, sizeof marker, (const char*)marker, sizeof marker) != 0)
    return "something other than a translation is appended to it";
  // An empty string means the module can be translated.
  return std::string();
}

}  // namespace

int TranslateModule(const std::string& modulePath, const std::string& languagePath, const std::string& out) {
  std::string module, language, why;
  if (!ReadWhole(modulePath, &module, &why)) {
    fprintf(stderr, "kaz sfx-lang: cannot read %s: %s\n", modulePath.c_str(), why.c_str());
    return ExitFailed;
  }
  ModuleTexts texts;
  uint64_t end = 0;
  // The reason from ModuleEnd is assigned to why, so one message serves both failures.
  if (!ReadModuleTexts(module, &texts, &why) || !(why = ModuleEnd(module, texts, &end)).empty()) {
    fprintf(stderr, "kaz sfx-lang: %s: %s\n", modulePath.c_str(), why.c_str());
    return ExitFailed;
  }
  if (!ReadWhole(languagePath, &language, &why)) {
    fprintf(stderr, "kaz sfx-lang: cannot read %s: %s\n", languagePath.c_str(), why.c_str());
    return ExitFailed;
  }
  LanguageFile file;
  std::vector<std::string> errors, missing;
  // Parsing, checking and building all append to errors rather than stopping, so every problem is
  // listed in one run. missing collects module texts with no translation.
  ParseLanguageFile(language, languagePath, &file, &errors);
  CheckTranslation(file, texts, languagePath, &errors, &missing);
  std::string block;
  BuildTranslationBlock(file, languagePath, &block, &errors);
  // The module image plus block must leave the later archive reachable by the module's signature
  // search, and the block must start where the marker can be found.
  if (end > LocalizationMarkerLastStart || end + block.size() > LargestTranslatedModule)
    errors.push_back(modulePath + ": the module is too large to carry a translation and still find its archive");
  if (!errors.empty()) {
    for (const std::string& e : errors) fprintf(stderr, "%s\n", e.c_str());
    fprintf(stderr, "kaz sfx-lang: %s not written\n", out.c_str());
    return ExitFailed;
  }

  // OUT is created only after every check passed, so a failed run leaves no file.
  OutputFile output;
  if (!output.create(out)) {
    fprintf(stderr, "kaz sfx-lang: cannot create %s: %s\n", out.c_str(), output.error().c_str());
    return ExitFailed;
  }
  // Only the first end bytes of the module go out, so a translation block appended earlier is
  // replaced, not stacked.
  output.put(module.data(), (size_t)end);
  output.put(block.data(), block.size());
  // A failed close removes the partial OUT, keeping exit code 2's promise that nothing was
  // written.
  if (!output.close()) {
    RemoveFile(out);
    fprintf(stderr, "kaz sfx-lang: cannot write %s: %s\n", out.c_str(), output.error().c_str());
    return ExitFailed;
  }
  MakeExecutable(out);
  printf("%s: %zu texts translated (code page %d%s)\n", out.c_str(), file.texts.size(), file.codePage,
         file.rightToLeft ? ", right to left" : "");
  // Missing translations do not stop the write; they are listed and turn the exit code into 1.
  if (missing.empty()) return ExitWritten;
  fprintf(stderr, "kaz sfx-lang: %zu texts of the module have no translation and stay English:\n",
          missing.size());
  for (const std::string& m : missing) fprintf(stderr, "  %s\n", m.c_str());
  return ExitUntranslated;
}

// args[0] is the command word, so help is recognized only as the single argument, and exactly
// three names are required.
int KazLangCommand(int argc, char** argv) {
  std::vector<std::string> args = Utf8Arguments(argc, argv);
  if (args.size() == 2 && (args[1] == "-h" || args[1] == "--help")) return Usage(stdout);
  if (args.size() != 4) return Usage(stderr);
  return TranslateModule(args[1], args[2], args[3]);
}
