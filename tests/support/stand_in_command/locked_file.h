#pragma once

#include <functional>
#include <string>

// Files shared by every running instance of the command. Each operation holds an exclusive lock
// on the file for its whole duration, so concurrent instances never interleave.

// Appends text in one piece; fails with std::runtime_error.
void appendLocked(const std::string &path, const std::string &text);

// Reads the file (empty when absent), replaces its content with update(old content), and returns
// nothing else: the lock is held while update runs. Fails with std::runtime_error.
void updateLocked(const std::string &path, const std::function<std::string(const std::string &)> &update);
