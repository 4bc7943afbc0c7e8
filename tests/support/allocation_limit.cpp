/*
 * Replaces the program's global operator new and delete with ones over malloc and free; the guard
 * objects only set variables that operator new consults at each allocation.
 */
#include "support/allocation_limit.h"

#include <cstdlib>
#include <new>

namespace {

bool limitActive = false;
std::size_t smallestFailing = 0;
unsigned long allocationsToFailure = 0;  // 0: no countdown

}  // namespace

AllocationLimit::AllocationLimit(std::size_t smallestFailingSize) {
  smallestFailing = smallestFailingSize;
  limitActive = true;
}

AllocationLimit::~AllocationLimit() { limitActive = false; }

bool AllocationLimit::active() { return limitActive; }

AllocationCountdown::AllocationCountdown(unsigned long n) { allocationsToFailure = n; }

AllocationCountdown::~AllocationCountdown() { allocationsToFailure = 0; }

bool AllocationCountdown::armed() { return allocationsToFailure != 0; }

void* operator new(std::size_t size) {
  if (limitActive && size >= smallestFailing) throw std::bad_alloc();
  // With n = 2 the first call leaves 1 and is served, the second reaches 0 and throws; 0 also
  // means disarmed, so later calls pass. An allocation refused by size above is not counted.
  if (allocationsToFailure != 0 && --allocationsToFailure == 0) throw std::bad_alloc();
  // malloc(0) may give null; a distinct non-null pointer is what operator new promises.
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

// Must stay paired with the malloc in operator new.
void operator delete(void* memory) noexcept { std::free(memory); }

void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
