// The ways the cipher and the hash can run. At first use each routine takes
// the fastest way the processor offers; every way gives the same bytes, and
// tests and benchmarks pin a slower one to check or measure that.
#pragma once

enum class AesPath : int {
  Tables = 0,  // table-driven, any processor
  AesNi = 1,   // AES instructions, 8 blocks in flight
  Vaes = 2,    // AES instructions on 256-bit registers, 16 blocks in flight
};

enum class Sha1Path : int {
  Plain = 0,  // portable compression function
  ShaNi = 1,  // SHA instructions
};

// The fastest way this processor (and this build) can take.
AesPath FastestAesPath();
Sha1Path FastestSha1Path();

// The way taken from now on; a way the processor cannot take is lowered to
// FastestAesPath() / FastestSha1Path(). Returns the way actually selected.
AesPath SelectAesPath(AesPath path);
Sha1Path SelectSha1Path(Sha1Path path);

AesPath SelectedAesPath();
Sha1Path SelectedSha1Path();
