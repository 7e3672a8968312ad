// Where each host keeps the user's state folder (state_folder.h), and what
// makes a folder there one to trust: the host's twins.
#pragma once

#include <string>

constexpr char kStateFolderWhat[] = "the state folder for recovery files";

// The folder the environment names, and the one above it that must be there
// already: the folders between them are made where they are missing. Both
// empty where the environment names none.
struct StatePlace {
  std::string path;
  std::string base;
};
StatePlace NamedStatePlace();

// What a run says where the environment names no state folder.
extern const char kNoStateFolderNamed[];

// Why the folder open as `fd` is not to be trusted; empty when it is.
std::string DistrustStateFolder(int fd);

// The folder above a host path: "/" above a name of the root.
std::string ParentFolder(const std::string& path);
