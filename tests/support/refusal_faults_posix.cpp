#include "support/refusal_faults.h"

std::unique_ptr<RefusalFault> refuseRemovals(const std::filesystem::path&, unsigned long, int) {
  return nullptr;
}

void observeRenames(RenameObserver) {}
