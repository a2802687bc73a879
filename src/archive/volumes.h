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
// Where the volumes after an archive held in memory come from: given the
// current volume's name, the next one's bytes and name (NameSize bytes);
// false when there is none. With no source, an archive in memory is all
// there is. Set by whoever holds a whole set in memory (the fuzz targets).
typedef bool (*MemoryVolumeSource)(const char* current, const uint8_t** data, int64_t* size, char* nextName);
void SetMemoryVolumeSource(MemoryVolumeSource source);

// Closes the reader's volume and opens the next one into it, positioned at
// the continuation; with a pipe, also prepares the pipe for the new part.
bool mergeVolume(ArchiveReader* reader, DataPipe* pipe);
