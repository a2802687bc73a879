// Heap array that grows to capacity + capacity/4 + 32 (at least the size
// asked for). Elements are plain data and are not initialised on growth.
// A failed reallocation ends the run with the memory error.
#pragma once
#include "support/memory.h"

[[noreturn]] void ReportGrowFailure();  // the memory error

template <typename T>
struct GrowableArray {
  T* data = nullptr;
  int32_t size = 0;
  int32_t capacity = 0;

  GrowableArray() = default;
  GrowableArray(const GrowableArray&) = delete;
  GrowableArray& operator=(const GrowableArray&) = delete;
  ~GrowableArray() { release(); }

  void grow(int32_t n) {
    // A size that leaves the 32-bit range (or a block size that leaves the
    // address space) can never be allocated: it is the memory error too.
    int64_t needed = (int64_t)size + n;
    if (needed < 0 || needed > INT32_MAX) ReportGrowFailure();
    size = (int32_t)needed;
    if (size > capacity) {
      int64_t want = (int64_t)capacity + capacity / 4 + 32;
      if (want < size) want = size;
      if (want > INT32_MAX) want = INT32_MAX;
      if ((uint64_t)want > SIZE_MAX / sizeof(T)) ReportGrowFailure();
      void* block = Reallocate(data, (size_t)want * sizeof(T));
      if (!block) ReportGrowFailure();
      data = (T*)block;
      capacity = (int32_t)want;
    }
  }
  void setSize(int32_t n) {
    if (n < 0) n = 0;
    if (n > capacity)
      grow(n - size);
    else
      size = n;
  }
  void push(T value) {
    grow(1);
    data[size - 1] = value;
  }
  void allocateExactly(int32_t n) {
    release();
    if (n < 0) n = 0;
    if (n > 0) {
      if ((uint64_t)n > SIZE_MAX / sizeof(T)) ReportGrowFailure();
      data = (T*)Allocate((size_t)n * sizeof(T));
      if (!data) ReportGrowFailure();
    }
    size = capacity = n;
  }
  void assign(const GrowableArray& other) {
    if (&other == this) return;
    release();
    setSize(other.size);
    for (int32_t i = 0; i < other.size; i++) data[i] = other.data[i];
  }
  void release() {
    Release(data);
    data = nullptr;
    size = capacity = 0;
  }
  T& operator[](int32_t i) { return data[i]; }
  const T& operator[](int32_t i) const { return data[i]; }
};
