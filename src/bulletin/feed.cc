// A bulletin's bytes gathered for its file in large blocks, each handed to
// the file whole, so that its writes are few and none is small but the
// last.
#include "bulletin/feed.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kBlock = 128 * 1024;
constexpr size_t kFirstRoom = 4096;

}  // namespace

BulletinOut::BulletinOut(TextFile& file) : file_(&file) {}

BulletinOut::BulletinOut(std::string& text) : text_(&text) {}

void BulletinOut::Append(std::string_view bytes) {
  if (text_) {
    text_->append(bytes);
    return;
  }
  while (!bytes.empty()) {
    // Whole blocks of a long piece go as they are; its rest is gathered.
    if (used_ == 0 && bytes.size() >= kBlock) {
      size_t whole = bytes.size() - bytes.size() % kBlock;
      file_->Write(bytes.substr(0, whole));
      bytes.remove_prefix(whole);
      continue;
    }
    size_t n = std::min(bytes.size(), kBlock - std::min(used_, kBlock));
    std::memcpy(Room(n), bytes.data(), n);
    Advance(block_.data() + used_ + n);
    bytes.remove_prefix(n);
  }
}

char* BulletinOut::Room(size_t n) {
  if (text_) {
    size_t at = text_->size();
    text_->resize(at + n);
    return text_->data() + at;
  }
  // Advance leaves less than a block gathered: a block and `n` hold it. A
  // page first, so that a short bulletin takes little.
  if (block_.size() < used_ + n) block_.resize(used_ + n <= kFirstRoom ? kFirstRoom : kBlock + n);
  return block_.data() + used_;
}

void BulletinOut::Advance(const char* end) {
  if (text_) {
    text_->resize(static_cast<size_t>(end - text_->data()));
    return;
  }
  used_ = static_cast<size_t>(end - block_.data());
  if (used_ >= kBlock) Flush();
}

void BulletinOut::Flush() {
  if (text_ || used_ == 0) return;
  // Gathered bytes are dropped before the write, which may fail: a failure
  // abandons the file.
  size_t n = used_;
  used_ = 0;
  file_->Write(std::string_view(block_.data(), n));
}
