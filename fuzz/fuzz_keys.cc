// Fuzz target: the key decoder on arbitrary byte streams with timeouts
// anywhere. The keys it gives are whole (an extended key's 0 is always
// followed by its scan code), never a raw DEL, an LF only for a typed LF
// that no CR came right before, at most two per byte;
// what it holds of an unfinished sequence stays short; it waits for the
// next byte with a bound while a sequence is open, and a timeout always
// brings it back to the ground state.
//
// Input: the terminal's erase byte, then the bytes and a bit mask of the
// timeouts (bit i: no byte came after byte i) as two parts.
#include <cstdint>
#include <string>

#include "console/keys.h"
#include "fuzz_support.h"

namespace {

void CheckState(const KeyDecoder& d, const char* after) {
  if (d.pending.size() > 32) Broken("%zu bytes held after %s", d.pending.size(), after);
  int wait = KeyWaitMs(d);
  if (d.state == KeyDecoder::kGround && wait != -1) Broken("waits %d ms with nothing open", wait);
  if ((d.state == KeyDecoder::kEscape || d.state == KeyDecoder::kSequence) && wait <= 0)
    Broken("an open sequence waits %d ms", wait);
}

// LFs typed on their own: each LF byte that does not directly follow a CR.
size_t LoneLineFeeds(const std::string& bytes, size_t fed) {
  size_t lone = 0;
  for (size_t i = 0; i < fed; ++i)
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) ++lone;
  return lone;
}

void CheckKeys(const std::string& keys, size_t fed, size_t lone_lfs) {
  if (keys.size() > 2 * fed) Broken("%zu keys from %zu bytes", keys.size(), fed);
  size_t lfs = 0;
  for (size_t i = 0; i < keys.size(); ++i) {
    uint8_t k = static_cast<uint8_t>(keys[i]);
    if (k == 0) {
      if (i + 1 == keys.size()) Broken("an extended key without its scan code");
      if (keys[i + 1] == 0) Broken("a scan code of 0");
      ++i;
    } else if (k == 0x7F) {
      Broken("the byte %02X reached the program", k);
    } else if (k == 0x0A) {
      ++lfs;
    }
  }
  if (lfs > lone_lfs) Broken("%zu LFs from %zu typed on their own", lfs, lone_lfs);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::vector<std::string> parts = SplitParts(data + 1, size - 1, 2);
  const std::string& bytes = parts[0];
  const std::string& mask = parts[1];
  KeyDecoder decoder;
  decoder.erase = data[0];
  std::string keys;
  for (size_t i = 0; i < bytes.size(); ++i) {
    KeyFeed(decoder, static_cast<uint8_t>(bytes[i]), keys);
    CheckState(decoder, "a byte");
    bool timeout = i / 8 < mask.size() && (static_cast<uint8_t>(mask[i / 8]) >> (i % 8)) & 1;
    if (timeout) {
      KeyTimeout(decoder, keys);
      if (decoder.state != KeyDecoder::kGround || !decoder.pending.empty())
        Broken("a timeout left the decoder in state %d", decoder.state);
    }
    CheckKeys(keys, i + 1, LoneLineFeeds(bytes, i + 1));
  }
  // The end of the input: whatever is open is settled by a timeout.
  KeyTimeout(decoder, keys);
  CheckState(decoder, "the last timeout");
  CheckKeys(keys, bytes.size() + 1, LoneLineFeeds(bytes, bytes.size()));
  return 0;
}
