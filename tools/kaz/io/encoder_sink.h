// Where an encoder's packed bytes go: both compressors write through one
// such function, so that the archive writer (or a trial that only counts)
// takes LZ and PPM output alike, and neither encoder needs the other.
#pragma once
#include <stddef.h>
#include <stdint.h>

// Receives packed bytes in stream order.
typedef void (*EncoderSink)(void* context, const uint8_t* data, size_t size);
