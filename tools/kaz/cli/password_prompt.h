// The password of kaz's commands: read from the switch or asked for without
// echo, held in the installer's code page and bounds, and wiped when done.
#pragma once
#include <stddef.h>

#include <string>

// Reads a line from standard input after showing prompt on standard error,
// without echo when the input is a terminal. False at the end of input.
bool ReadHiddenLine(const char* prompt, char* out, size_t size);

// The password of -p or -hp: the text after the switch, or (when there is
// none) asked for twice without echo. False, with the reason told, when it
// is empty, too long for the installer or the two answers differ (confirm
// false: asked once).
bool TakePassword(const std::string& attached, bool confirm, std::string* password);

// The run's password for kaz x, t and l from -p: the text after it, or
// (when there is none) asked for at once. 0 when it is set, else the exit
// code: 2 for a password the installer could not take, 255 for an
// unanswered prompt.
int SetRunPassword(const std::string& attached, const char* archiveName);

// Zeros the password's bytes and the keys derived in this process.
void WipePassword(std::string* password);
