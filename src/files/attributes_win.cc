// What a replacement carries over on Windows: the old file's ACL (its own
// entries, and whether it takes its folder's) and its attributes (hidden,
// system, archive, not indexed), which a file made anew beside it lacks.
#include "files/attributes.h"

#include <cerrno>

#include "base/host.h"

int CarryAttributes(int from, int to) {
  if (HostCopySecurity(from, to) == 0) return 0;
  // A volume without ACLs, or an ACL the user may not give: in place.
  return errno == EACCES || errno == EPERM || errno == EOPNOTSUPP || errno == EINVAL ? kAttributesNotKept
                                                                                    : errno;
}
