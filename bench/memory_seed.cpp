// The store of the memory figures' large case: one stack of N notes (10,000
// unless a count is given) of about 1 KB each, written through the store's
// own note insert into the data folder the program will open.
// usage: memory-seed DB-PATH [NOTES]
#include <cstdio>
#include <cstdlib>

#include "bench/stack_seed.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DB-PATH [NOTES]\n", argv[0]);
    return 2;
  }
  const int notes = argc > 2 ? std::atoi(argv[2]) : 10'000;
  auto filled = quillory::bench::seed_stack(argv[1], "01HMEMORYSTACK000000000000", notes);
  if (!filled) {
    std::fprintf(stderr, "memory-seed: %s\n", filled.error().display().c_str());
    return 1;
  }
  return 0;
}
