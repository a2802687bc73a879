#include "app/run_options.h"

#include "support/string_ops.h"

namespace {

enum SwitchId {
  SwitchDest,
  SwitchPasswordFile,
  SwitchLog,
  SwitchAction,
  SwitchNoSpaceCheck,
  SwitchAllUsers,
  SwitchCurrentUser,
};

struct SwitchRule {
  const char* name;  // with its '=' when it takes a value
  SwitchId id;
  RunAction action;  // SwitchAction only
};

// Long names only: a short switch is too likely to be meant for Setup.
const SwitchRule Switches[] = {
    {"--dest=", SwitchDest, ActionInstall},
    {"--password-file=", SwitchPasswordFile, ActionInstall},
    {"--log=", SwitchLog, ActionInstall},
    {"--check", SwitchAction, ActionCheck},
    {"--list", SwitchAction, ActionList},
    {"--info", SwitchAction, ActionInfo},
    {"--help", SwitchAction, ActionHelp},
    {"--no-space-check", SwitchNoSpaceCheck, ActionInstall},
    {"--all-users", SwitchAllUsers, ActionInstall},
    {"--current-user", SwitchCurrentUser, ActionInstall},
    {"/?", SwitchAction, ActionHelp},
};

// The next token at or after p, counting quotes the way the silent switch
// does (a space inside quotes does not end a token): its text without its
// quotes, cut to size. outsideQuotes tells whether it began outside quoted
// text, an opening quote of its own allowed. False at the end.
bool NextToken(const char*& p, bool& quoted, char* text, size_t size, bool* outsideQuotes) {
  while (*p == ' ' || *p == '\t') p++;
  if (!*p) return false;
  *outsideQuotes = !quoted;
  size_t used = 0;
  for (; *p && (quoted || (*p != ' ' && *p != '\t')); p++) {
    if (*p == '"')
      quoted = !quoted;
    else if (used + 1 < size)
      text[used++] = *p;
  }
  text[used] = 0;
  return true;
}

// The token is the switch: the name alone, or with '=' its prefix.
bool Matches(const SwitchRule& rule, const char* token) {
  size_t length = StrLength(rule.name);
  bool takesValue = rule.name[length - 1] == '=';
  if (takesValue) return StrEqualN(token, rule.name, length) == 0;
  return StrEqual(token, rule.name) == 0;
}

void Apply(const SwitchRule& rule, const char* token, RunOptions* options) {
  const char* value = token + StrLength(rule.name);
  switch (rule.id) {
    case SwitchDest:
      StrCopyBounded(options->dest, value, sizeof options->dest);
      break;
    case SwitchPasswordFile:
      StrCopyBounded(options->passwordFile, value, sizeof options->passwordFile);
      break;
    case SwitchLog:
      StrCopyBounded(options->logFile, value, sizeof options->logFile);
      break;
    case SwitchAction:
      if (options->action != ActionHelp) options->action = rule.action;
      break;
    case SwitchNoSpaceCheck:
      options->noSpaceCheck = true;
      break;
    case SwitchAllUsers:
      options->allUsers = true;
      break;
    case SwitchCurrentUser:
      options->currentUser = true;
      break;
  }
}

}  // namespace

void ParseRunOptions(const char* tail, RunOptions* options) {
  MemFill(options, 0, sizeof *options);
  const char* p = tail ? tail : "";
  bool quoted = false;
  // The longest switch name and a whole value.
  char token[NameSize + 32];
  bool outsideQuotes;
  while (NextToken(p, quoted, token, sizeof token, &outsideQuotes)) {
    if (!outsideQuotes) continue;
    if (StrEqual(token, "--") == 0) return;
    for (const SwitchRule& rule : Switches)
      if (Matches(rule, token)) {
        Apply(rule, token, options);
        break;
      }
  }
}
