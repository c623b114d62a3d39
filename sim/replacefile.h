#pragma once

#include <string>

// Writes text to path by way of a new file of a unique name beside it
// (path.XXXXXX) and a rename, so that a reader sees the old file or the
// new one, never half of one. On failure, error says why.
bool replaceFile(const std::string &path, const std::string &text, std::string *error);
