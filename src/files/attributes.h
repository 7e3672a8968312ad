// The extended attributes a replacement carries from the old file to the
// new one, the access ACL among them, so that a rename never changes who
// may read the file (on Windows: its ACL and its attributes).
#pragma once

// What CarryAttributes gives when the file system or the process may not
// set one of them (ENOTSUP, EPERM): the file must be written in place.
constexpr int kAttributesNotKept = -1;

// Gives the file `to` every extended attribute of `from` whose value it
// lacks, and takes from it an access ACL that `from` does not have: 0,
// kAttributesNotKept, or the errno of a call that failed otherwise.
int CarryAttributes(int from, int to);
