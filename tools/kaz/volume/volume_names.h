// Names of the volumes kaz a -v writes. The installer finds volume k + 1 by
// applying advanceVolumeName (archive/volumes.h) to the name of volume k, so
// every name after the first is made by that same routine: whatever the
// reader will look for is what the writer wrote.
#pragma once
#include <string>
#include <vector>

// The first volume's name for the archive name the user gave (UTF-8).
// Numbered extensions (old naming): the name as given; name.kaz is followed
// by name.k00, name.k01, ..., setup.exe by setup.k00. Numbered names: the
// number goes before the extension, zero-padded to digits places:
// name.kaz -> name.part1.kaz (name.part01.kaz with 2 digits), setup.exe ->
// setup.part1.exe, which is followed by setup.part2.kaz; a name without an
// extension gets ".partN" appended.
std::string FirstVolumeName(const std::string& archive, bool numberedExtension, int digits);

// The names of a set of count volumes, the first as FirstVolumeName gives
// it. False, with the reason in *error, when a name would pass the reader's
// 1023 characters or repeat an earlier one.
bool VolumeNames(const std::string& archive, bool numberedExtension, size_t count, std::vector<std::string>* names,
                 std::string* error);

// Decimal places of count: the width that gives every volume number of a
// set of that many volumes the same length.
int DigitsFor(size_t count);
