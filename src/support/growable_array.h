// Heap array that grows to capacity + capacity/4 + 32 (at least the size
// asked for). Elements are plain data and are not initialised on growth.
// A failed reallocation ends the run with the memory error.
#pragma once
#include "support/memory.h"

void ReportGrowFailure();  // the memory error; does not return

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
    size += n;
    if (size > capacity) {
      int32_t want = capacity + capacity / 4 + 32;
      if (want < size) want = size;
      void* block = Reallocate(data, (size_t)want * sizeof(T));
      if (!block) ReportGrowFailure();
      data = (T*)block;
      capacity = want;
    }
  }
  void setSize(int32_t n) {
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
    if (n > 0) {
      data = (T*)Allocate((size_t)n * sizeof(T));
      if (!data) ReportGrowFailure();
    }
    size = capacity = n;
  }
  void assign(const GrowableArray& other) {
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
