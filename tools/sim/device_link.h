// A symbolic link to the simulator's device at a path of the user's choosing, so that the
// display can be pointed at a name that stays the same from run to run.
//
//   MakeDeviceLink(path, target, error)   puts a link to target at path, replacing a symbolic
//                                         link already there; never replaces anything else
//   RemoveDeviceLink(path, target)        removes it, if it is still our link to target (not
//                                         one that another run has put there since)
#pragma once

#include <string>

enum class LinkResult { Made, Occupied, Failed };  // Occupied: a file or directory is there

LinkResult MakeDeviceLink(const std::string& path, const std::string& target, std::string& error);
void RemoveDeviceLink(const std::string& path, const std::string& target);
