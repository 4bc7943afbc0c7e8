// Test support: replaces the global operator new of a test program so that a test can make large
// allocations fail with std::bad_alloc, to show what code does when memory runs out. Not for the
// shipped program; only one limit is in force at a time.
#pragma once

#include <cstddef>

// While it lives, every allocation through operator new of `smallestFailingSize` bytes or more
// throws std::bad_alloc (0 makes every allocation fail).
class AllocationLimit {
 public:
  explicit AllocationLimit(std::size_t smallestFailingSize);
  ~AllocationLimit();
  AllocationLimit(const AllocationLimit&) = delete;
  AllocationLimit& operator=(const AllocationLimit&) = delete;

  // True while a limit is in force.
  static bool active();
};

// While it lives, the `n`-th allocation through operator new from its construction on throws
// std::bad_alloc (1: the next one), once; the others are served. `armed` in the object tells
// whether it has not fired yet.
class AllocationCountdown {
 public:
  explicit AllocationCountdown(unsigned long n);
  ~AllocationCountdown();
  AllocationCountdown(const AllocationCountdown&) = delete;
  AllocationCountdown& operator=(const AllocationCountdown&) = delete;

  // True while the failing allocation is still to come.
  static bool armed();
};
