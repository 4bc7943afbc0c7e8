/*
 * Arms nothing on POSIX: each fault maker returns null, which callers must check, and observers
 * are never called.
 */
#include "support/refusal_faults.h"

std::unique_ptr<RefusalFault> refuseRemovals(const std::filesystem::path&, unsigned long, int) {
  return nullptr;
}

void observeRenames(RenameObserver) {}

std::unique_ptr<RefusalFault> forbidRemovals(const std::filesystem::path&) { return nullptr; }

std::unique_ptr<RefusalFault> pendDeletion(const std::filesystem::path&) { return nullptr; }
