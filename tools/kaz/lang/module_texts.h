// The English texts a Windows module shows, read from its resources: the
// message string table and the dialog templates (caption and control
// texts, by the template's resource name). kaz sfx-lang checks a
// translation against them. Only what the module's own resources hold is
// read: extended dialog templates under names, string tables.
#pragma once
#include <stdint.h>

#include <map>
#include <string>
#include <vector>

struct ModuleTexts {
  std::map<int, std::string> messages;  // id -> text (UTF-8), ids with text only
  // Resource name -> caption and the controls' texts (UTF-8), empty ones left out.
  std::map<std::string, std::vector<std::string>> dialogs;
  // Where the image's own bytes end in the file (sections, certificates,
  // symbols): anything after them was appended.
  uint64_t imageEnd = 0;
};

// False with the reason when the bytes are no Windows program or its
// resources cannot be read.
bool ReadModuleTexts(const std::string& module, ModuleTexts* texts, std::string* why);

// Whether the module shows `text` as a message, or in the dialog `dialog`.
bool ModuleHasMessage(const ModuleTexts& texts, const std::string& text);
bool ModuleHasDialogText(const ModuleTexts& texts, const std::string& dialog, const std::string& text);
