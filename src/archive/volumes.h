// Multi-volume archives: the next volume's name and the switch to it.
#pragma once
#include "support/types.h"

class ArchiveReader;
class DataPipe;

// Turns the narrow name (a NameSize buffer) into the next volume's name.
// False, with the name unchanged, when the next name would not fit the
// buffer; the caller then treats the volume as missing.
bool advanceVolumeName(char* name, bool numberedExtension);
char* volumeNumberPart(char* name);
// Closes the reader's volume and opens the next one into it, positioned at
// the continuation; with a pipe, also prepares the pipe for the new part.
bool mergeVolume(ArchiveReader* reader, DataPipe* pipe);
