// Temporary mode: the installation goes to a fresh folder under the
// system's temporary folder, which is removed at exit.
#pragma once
#include "support/types.h"

// The first "<temp>KazSFX<n>" for which nothing exists (NameSize bytes),
// remembered as this run's temporary folder.
bool ChooseTempFolder(char* out);
// Called when Install is about to create the destination: when it is this
// run's temporary folder, creates it for this run alone, moving on to the
// next free number when the name was taken meanwhile. destination
// (NameSize bytes) may change. False when no folder could be made.
bool MakeTempFolder(char* destination);
// Called once the destination is the current folder.
void NoteDestinationEntered();
// Deletes the temporary folder at exit (see temp_folder.cpp).
void RemoveTempFolder();
// Forgets the folder (tests).
void ResetTempFolder();
