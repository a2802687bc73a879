// From a language file to the block a translated module carries
// (format/localization_block.h): checked against the module's own texts,
// keyed, converted to the module's code page and escaped.
#pragma once
#include <string>
#include <vector>

#include "kaz/lang/language_file.h"
#include "kaz/lang/module_texts.h"

// Errors ("name:line: why") for a text the module does not show where the
// line says, a text translated twice, an empty translation, and a message
// whose printf directives are not the English text's (the module would not
// use it). The module's texts that have no translation go to missing, each
// as a language-file line to fill in.
void CheckTranslation(const LanguageFile& file, const ModuleTexts& module, const std::string& name,
                      std::vector<std::string>* errors, std::vector<std::string>* missing);

// The block: marker, one line per text, size and layout, ended by a NUL.
// Errors for a text with control characters or with characters the code
// page lacks, and for a block longer than a module reads.
bool BuildTranslationBlock(const LanguageFile& file, const std::string& name, std::string* block,
                           std::vector<std::string>* errors);

// A text as the language file writes it: in double quotes, escaped.
std::string QuotedText(const std::string& text);
