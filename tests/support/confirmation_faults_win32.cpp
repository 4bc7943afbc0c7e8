/*
 * Answers null for every folder and step, so no fault is armed.
 */
#include "support/confirmation_faults.h"

std::unique_ptr<ConfirmationFault> failNextConfirmation(const std::filesystem::path&, FileStep) {
  return nullptr;
}
