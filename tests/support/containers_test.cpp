/*
 * Pins the support layer's heap wrappers, GrowableArray and NameList to fixed expectations. These
 * cover zero-byte blocks and reallocation from null, the array's growth rule in elements, sizes
 * out of range that leave the array untouched, and the name list's order, offsets, bounded copies
 * and reuse after clear.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/growable_array.h"
#include "support/memory.h"
#include "support/name_list.h"
#include "support_test_util.h"

namespace {

TEST(Memory, BlocksFromTheHeap) {
  void* none = Allocate(0);
  EXPECT_NE(none, nullptr) << "even a block of 0 bytes is a block";
  Release(none);
  Release(nullptr);  // allowed, does nothing

  char* block = (char*)Reallocate(nullptr, 4);  // without a block it allocates
  ASSERT_NE(block, nullptr);
  memcpy(block, "abc", 4);
  block = (char*)Reallocate(block, 100000);
  ASSERT_NE(block, nullptr);
  EXPECT_STREQ(block, "abc") << "contents kept";
  Release(block);
}

TEST(GrowableArray, GrowthRule) {
  struct Step {
    int32_t growBy;
    int32_t size, capacity;
  };
  // capacity + capacity / 4 + 32, or the size when that is larger.
  const Step steps[] = {{1, 1, 32}, {33, 34, 72}, {38, 72, 72}, {1, 73, 122}, {500, 573, 573}, {0, 573, 573}};
  GrowableArray<uint8_t> bytes;
  EXPECT_EQ(bytes.data, nullptr);
  for (const Step& s : steps) {
    EXPECT_TRUE(bytes.grow(s.growBy));
    EXPECT_EQ(bytes.size, s.size) << "after growing by " << s.growBy;
    EXPECT_EQ(bytes.capacity, s.capacity) << "after growing by " << s.growBy;
  }
  // The same rule for wider elements, all of the block usable.
  GrowableArray<int32_t> ints;
  EXPECT_TRUE(ints.grow(40));
  EXPECT_EQ(ints.capacity, 40);
  for (int32_t i = 0; i < 40; i++) ints[i] = i * 1000;
  EXPECT_TRUE(ints.grow(1));
  // 40 + 10 + 32 = 82: the rule counts elements, not bytes.
  EXPECT_EQ(ints.capacity, 82);
  EXPECT_EQ(ints[39], 39000) << "contents kept";
  GrowableArray<WChar> wide;
  EXPECT_TRUE(wide.grow(1));
  EXPECT_EQ(wide.capacity, 32);
}

TEST(GrowableArray, SizesBeyondTheRangeFailAndLeaveTheArrayAsItWas) {
  GrowableArray<uint8_t> a;
  ASSERT_TRUE(a.setSize(10));
  a[9] = 7;
  // Growing 10 by INT32_MAX passes the int32 range, and -11 would leave a size of -1. Both fail
  // without touching size or contents.
  EXPECT_FALSE(a.grow(INT32_MAX));
  EXPECT_FALSE(a.grow(-11)) << "below zero";
  EXPECT_EQ(a.size, 10);
  EXPECT_EQ(a[9], 7);
}

TEST(GrowableArray, SetSizeNeverShrinksTheBlock) {
  GrowableArray<uint8_t> a;
  EXPECT_TRUE(a.setSize(100));
  EXPECT_EQ(a.size, 100);
  EXPECT_EQ(a.capacity, 100);
  EXPECT_TRUE(a.setSize(10));
  EXPECT_EQ(a.size, 10);
  EXPECT_EQ(a.capacity, 100);
  EXPECT_TRUE(a.setSize(100));
  EXPECT_EQ(a.capacity, 100) << "within the capacity nothing is reallocated";
  EXPECT_TRUE(a.setSize(101));
  EXPECT_EQ(a.size, 101);
  // Past the capacity, the growth rule applies: 100 + 25 + 32 = 157.
  EXPECT_EQ(a.capacity, 157);
  // A negative size succeeds and clamps to 0.
  EXPECT_TRUE(a.setSize(-5));
  EXPECT_EQ(a.size, 0);
}

TEST(GrowableArray, PushAllocateAssignRelease) {
  GrowableArray<uint8_t> a;
  for (int i = 0; i < 100; i++) EXPECT_TRUE(a.push((uint8_t)i));
  EXPECT_EQ(a.size, 100);
  EXPECT_EQ(a[99], 99);

  GrowableArray<uint8_t> b;
  EXPECT_TRUE(b.assign(a));
  EXPECT_EQ(b.size, 100);
  EXPECT_EQ(memcmp(a.data, b.data, 100), 0);
  EXPECT_TRUE(b.assign(b));  // onto itself: unchanged
  EXPECT_EQ(b.size, 100);
  EXPECT_EQ(b[50], 50);

  GrowableArray<uint8_t> empty;
  EXPECT_TRUE(b.assign(empty));
  EXPECT_EQ(b.size, 0);

  EXPECT_TRUE(a.allocateExactly(7));
  EXPECT_EQ(a.size, 7);
  EXPECT_EQ(a.capacity, 7);
  EXPECT_TRUE(a.allocateExactly(0));
  EXPECT_EQ(a.size, 0);
  // A size of 0 frees the block rather than keeping an empty one.
  EXPECT_EQ(a.data, nullptr);

  EXPECT_TRUE(a.grow(5));
  a.release();
  EXPECT_EQ(a.data, nullptr);
  EXPECT_EQ(a.size, 0);
  EXPECT_EQ(a.capacity, 0);
}

struct Entry {
  const char* text;
  const char16_t* wide;  // null: none
};

std::string Dump(NameList& list) {
  std::string out;
  const char* text;
  const WChar* wide;
  list.rewind();
  while (list.next(&text, &wide)) out += std::string(text) + "=" + (wide ? Show(wide) : "none") + ";";
  EXPECT_EQ(text, nullptr);
  return out;
}

TEST(NameList, PairsComeBackInOrder) {
  NameList list;
  const Entry entries[] = {{"a", nullptr}, {"b", u"B"}, {"c", nullptr}, {"", u"E"}, {"d", u""}, {"e", u"\u00E9e"}};
  int32_t expectedOffset = 0;
  for (const Entry& e : entries) {
    EXPECT_EQ(list.add(e.text, e.wide), expectedOffset);
    // Offsets run over the narrow texts with their terminators: "a" 0, "b" 2, "c" 4, "" 6, "d" 7,
    // "e" 9.
    expectedOffset += (int32_t)strlen(e.text) + 1;
  }
  EXPECT_EQ(list.count, 6);
  // An empty UTF-16 partner counts as none.
  EXPECT_EQ(Dump(list), "a=none;b=B;c=none;=E;d=none;e=\\u00E9e;");
  EXPECT_EQ(Dump(list), Dump(list)) << "rewind starts over";
}

TEST(NameList, NextCopyStaysWithinItsBuffers) {
  NameList list;
  list.add("abcdefgh", u"ABCDEFGH");
  list.add("x", nullptr);
  char text[4];
  WChar wide[4];
  list.rewind();
  // A size of 4 keeps 3 characters and the terminator, in both buffers.
  ASSERT_TRUE(list.nextCopy(text, wide, 4));
  EXPECT_STREQ(text, "abc");
  EXPECT_EQ(Show(wide), "ABC");
  ASSERT_TRUE(list.nextCopy(text, wide, 4));
  EXPECT_STREQ(text, "x");
  EXPECT_EQ(Show(wide), "") << "no partner copies as empty";
  // Only two names were added, so the third call fails.
  EXPECT_FALSE(list.nextCopy(text, nullptr, 4));
}

TEST(NameList, ClearEmptiesAndAllowsReuse) {
  NameList list;
  // Every third name has no UTF-16 partner.
  for (int i = 0; i < 1000; i++) list.add("name", (i % 3) ? u"wide" : nullptr);
  list.clear();
  EXPECT_EQ(list.count, 0);
  const char* text;
  const WChar* wide;
  EXPECT_FALSE(list.next(&text, &wide));
  list.add("z", u"Z");
  EXPECT_EQ(Dump(list), "z=Z;");
}

}  // namespace
