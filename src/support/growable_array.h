// Heap array that grows to capacity + capacity/4 + 32 (at least the size
// asked for). Elements are plain data and are not initialised on growth.
// Growing returns false when memory runs out (or the size leaves the 32-bit
// range); the array is then as it was, and the caller decides (normally
// Errors.reportMemoryError()).
#pragma once
#include "support/memory.h"

template <typename T>
struct GrowableArray {
  T* data = nullptr;
  int32_t size = 0;
  int32_t capacity = 0;

  GrowableArray() = default;
  GrowableArray(const GrowableArray&) = delete;
  GrowableArray& operator=(const GrowableArray&) = delete;
  ~GrowableArray() { release(); }

  [[nodiscard]] bool grow(int32_t n) {
    // A size that leaves the 32-bit range (or a block size that leaves the
    // address space) can never be allocated.
    int64_t needed = (int64_t)size + n;
    if (needed < 0 || needed > INT32_MAX) return false;
    if (needed > capacity) {
      int64_t want = (int64_t)capacity + capacity / 4 + 32;
      if (want < needed) want = needed;
      if (want > INT32_MAX) want = INT32_MAX;
      if ((uint64_t)want > SIZE_MAX / sizeof(T)) return false;
      void* block = Reallocate(data, (size_t)want * sizeof(T));
      if (!block) return false;
      data = (T*)block;
      capacity = (int32_t)want;
    }
    size = (int32_t)needed;
    return true;
  }
  [[nodiscard]] bool setSize(int32_t n) {
    if (n < 0) n = 0;
    if (n > capacity) return grow(n - size);
    size = n;
    return true;
  }
  [[nodiscard]] bool push(T value) {
    if (!grow(1)) return false;
    data[size - 1] = value;
    return true;
  }
  [[nodiscard]] bool allocateExactly(int32_t n) {
    release();
    if (n < 0) n = 0;
    if (n > 0) {
      if ((uint64_t)n > SIZE_MAX / sizeof(T)) return false;
      data = (T*)Allocate((size_t)n * sizeof(T));
      if (!data) return false;
    }
    size = capacity = n;
    return true;
  }
  [[nodiscard]] bool assign(const GrowableArray& other) {
    if (&other == this) return true;
    release();
    if (!setSize(other.size)) return false;
    for (int32_t i = 0; i < other.size; i++) data[i] = other.data[i];
    return true;
  }
  void release() {
    Release(data);
    data = nullptr;
    size = capacity = 0;
  }
  T& operator[](int32_t i) { return data[i]; }
  const T& operator[](int32_t i) const { return data[i]; }
};
