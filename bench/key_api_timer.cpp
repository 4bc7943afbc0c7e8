// For bench/run only: linked into a second build of the program with `-Wl,--wrap=hasp_update`,
// so that every installation passes through this wrapper, which adds up the wall time spent in
// the key API and prints the total to the standard error when the program ends. Nothing else that
// the program prints or writes changes.
#include <chrono>
#include <cstdint>
#include <cstdio>

extern "C" std::int32_t __real_hasp_update(const char* update, char** acknowledgement);

namespace {

struct KeyApiTime {
  std::chrono::steady_clock::duration total{};
  unsigned long calls = 0;

  // Printed from a static destructor, which runs after main has returned its exit code.
  ~KeyApiTime() {
    const double seconds = std::chrono::duration<double>(total).count();
    std::fprintf(stderr, "hasp_update: %lu calls, %.6f s\n", calls, seconds);
  }
};

KeyApiTime keyApiTime;

}  // namespace

extern "C" std::int32_t __wrap_hasp_update(const char* update, char** acknowledgement) {
  const auto start = std::chrono::steady_clock::now();
  const std::int32_t status = __real_hasp_update(update, acknowledgement);
  keyApiTime.total += std::chrono::steady_clock::now() - start;
  ++keyApiTime.calls;
  return status;
}
