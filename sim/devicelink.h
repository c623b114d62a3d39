#pragma once

#include <string>

// The --link PATH to the device. Only a symlink is ours to replace: a file
// or folder at PATH belongs to someone else and is left alone. On failure,
// error says why.
bool makeDeviceLink(const std::string &path, const std::string &device, std::string *error);

// Removes the link made by makeDeviceLink, but only while it still points
// to device: another simulator may have taken the name over since.
void removeDeviceLink(const std::string &path, const std::string &device);
