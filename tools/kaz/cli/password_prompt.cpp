/*
 * Gets passwords for kaz commands into fixed NameSize buffers, checks them against the installer's
 * PasswordSize limit, and wipes the copies it makes. TakePassword serves archive creation, with
 * confirmation when asked. SetRunPassword serves reading commands by handing the answer to
 * SetPasswordAnswer. WipePassword then clears both the string and the key cache.
 */
#include "kaz/cli/password_prompt.h"

#include <stdio.h>

#include "crypt/entry_cipher.h"
#include "kaz/io/kaz_text.h"
#include "support/reporting.h"
#include "support/memory.h"
#include "support/string_ops.h"
#include "support/types.h"
#include "ui/console_terminal.h"
#include "ui/console_text.h"

namespace {

const int ExitFailed = 2;

}  // namespace

bool ReadHiddenLine(const char* prompt, char* out, size_t size) {
  fputs(prompt, stderr);
  fflush(stderr);
  // Echo is turned off only for an interactive terminal and restored only when it was turned off.
  // The newline stands in for the one the hidden Enter did not show.
  bool hidden = TerminalIsInteractive(stdin) && TerminalSetEcho(stdin, false);
  bool got = ReadConsoleLine(stdin, out, size);
  if (hidden) {
    TerminalSetEcho(stdin, true);
    fputc('\n', stderr);
  }
  // At the end of input, out is made an empty string, so callers never see leftover bytes.
  if (!got) out[0] = 0;
  return got;
}

bool TakePassword(const std::string& attached, bool confirm, std::string* password) {
  char first[NameSize] = {};
  bool ok = true;
  if (!attached.empty()) {
    // Text after the switch is converted from UTF-8 to the ANSI code page and copied within the
    // buffer's bounds. It is never confirmed.
    StrCopyBounded(first, Utf8ToAnsi(attached).c_str(), sizeof first);
  } else {
    ok = ReadHiddenLine("Enter password: ", first, sizeof first);
    // Confirmation is asked only for a non-empty first answer. An empty one fails below with its
    // own message.
    if (ok && first[0] && confirm) {
      char second[NameSize] = {};
      ok = ReadHiddenLine("Repeat password: ", second, sizeof second);
      // A nonzero StrEqual result means the two answers differ.
      if (ok && StrEqual(first, second) != 0) {
        fprintf(stderr, "kaz: the passwords differ\n");
        ok = false;
      }
      SecureWipe(second, sizeof second);
    } else if (!ok) {
      fprintf(stderr, "kaz: no password given\n");
    }
  }
  if (ok && !first[0]) {
    fprintf(stderr, "kaz: the password is empty\n");
    ok = false;
  }
  // The installer keeps the password in PasswordSize bytes.
  if (ok && StrLength(first) >= (size_t)PasswordSize) {
    fprintf(stderr, "kaz: the password is longer than %d bytes\n", PasswordSize - 1);
    ok = false;
  }
  if (ok) password->assign(first);
  SecureWipe(first, sizeof first);
  return ok;
}

int SetRunPassword(const std::string& attached, const char* archiveName) {
  // With no text after -p, the installer's own prompt asks at once. A prompt left unanswered gives
  // ExitUserBreak.
  if (attached.empty()) return AskPassword(archiveName, nullptr, 0) ? 0 : ExitUserBreak;
  std::string password;
  bool taken = TakePassword(attached, false, &password);
  // Every question for a password in this run gets this one.
  if (taken) SetPasswordAnswer(password.c_str());
  // The local copy is wiped whether or not the password was taken.
  WipePassword(&password);
  return taken ? 0 : ExitFailed;
}

void WipePassword(std::string* password) {
  if (!password->empty()) SecureWipe(&(*password)[0], password->size());
  password->clear();
  WipeKeyCache();
}
