// Batches of the terminal backend counted, for the benchmark and the tests:
// a command runs in-process with the terminal output writing into a meter
// instead of a terminal and its keys from a script. Testing side only.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "console/screen.h"

// One batch: what went to the terminal from one key read to the next (and
// from the last key to the end).
struct BatchCount {
  int writes = 0;
  size_t bytes = 0;
  // The changed cells' bytes, one shortest cursor move to the start of each
  // run of them, and one to the model's cursor.
  size_t minimum = 0;
  std::string output;  // the bytes written
  Screen model;        // the model the batch shows
};

// Runs `command` on the terminal backend with `keys` as the DOS key bytes;
// one count per batch, the first being what was drawn before the first key.
// Standard output is /dev/null meanwhile, so nothing is echoed or shown.
std::vector<BatchCount> MeterBatches(const std::function<void()>& command, const std::string& keys);

// The minimum of a batch that brings `before` to `after`.
size_t MinimumBatchBytes(const Screen& before, const Screen& after);
