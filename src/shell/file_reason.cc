// The reason a file that is there cannot be read, for the one line on
// standard error.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shell/files.h"

std::string WhyNotReadable(std::string_view dos_name) {
  std::string path = MapPath(dos_name);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? "" : path + ": " + std::strerror(errno);
  if (!S_ISREG(st.st_mode)) return path + ": not a regular file";
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return path + ": " + std::strerror(errno);
  ::close(fd);
  return "";
}
