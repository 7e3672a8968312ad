// A whole file's bytes, at once for readers that want all of it, or piece
// by piece for readers that must not hold it all.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/run_error.h"

// Every byte of a file, read-only: a missing file is run-time error 2
// naming it, a directory 5, and so on.
std::string ReadWholeFile(std::string_view dos_name, Where where = Where::current());

// The same file's bytes handed to `each` in order, a buffer (64 KiB, the
// last one shorter) at a time, so that memory stays bounded whatever the
// file's size; `each` may throw (Break) and the file is closed.
void ReadFileInPieces(std::string_view dos_name, const std::function<void(std::string_view)>& each,
                      Where where = Where::current());
