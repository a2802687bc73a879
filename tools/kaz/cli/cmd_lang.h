// kaz sfx-lang MODULE LANGFILE OUT: a translated copy of a Windows module,
// its translation block (format/localization_block.h) made from a language
// file (kaz/lang/language_file.h) and checked against the module's texts.
#pragma once
#include <string>

// Exit code: 0 written; 1 written, but some of the module's texts have no
// translation (they are listed); 2 nothing written (the errors are listed).
int TranslateModule(const std::string& module, const std::string& languageFile, const std::string& out);

// argv[0] is the command word "sfx-lang"; returns the process exit code.
int KazLangCommand(int argc, char** argv);
