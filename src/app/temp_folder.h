// Temporary mode: the installation goes to a fresh folder under the
// system's temporary folder, which is removed at exit.
#pragma once
#include "support/types.h"

// The folder of this run's temporary mode; all zero is "none chosen".
struct TempFolder {
  // The folder pass 1 chose (ChooseTempFolder), and its number (only
  // meaningful once one was chosen). MakeTempFolder moves on to the next
  // number when the name was taken meanwhile.
  char chosen[NameSize];
  int chosenNumber;
  // The current folder as the system reported it once Install had entered
  // the chosen folder (NoteDestinationEntered); "" otherwise. Only that
  // folder is ever removed: a folder the installer was started in,
  // whatever its name, is the user's.
  char entered[NameSize];
};

// The first "<temp>KazSFX<n>" for which nothing exists (NameSize bytes),
// remembered as this run's temporary folder.
bool ChooseTempFolder(TempFolder* temp, char* out);
// Called when Install is about to create the destination: when it is this
// run's temporary folder, creates it for this run alone, moving on to the
// next free number when the name was taken meanwhile. destination
// (NameSize bytes) may change. False when no folder could be made.
bool MakeTempFolder(TempFolder* temp, char* destination);
// Called once the destination is the current folder: in temporary mode,
// remembers it when it is the chosen folder.
void NoteDestinationEntered(TempFolder* temp, bool tempMode);
// Deletes the temporary folder at exit, unless the user declined temporary
// mode (see temp_folder.cpp).
void RemoveTempFolder(TempFolder* temp, bool declined);
