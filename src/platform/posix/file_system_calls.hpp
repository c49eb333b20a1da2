#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <cstddef>

#include "platform/data_file.hpp"

struct flock;
struct stat;
struct timespec;

namespace kestrovan {

// The POSIX calls that the data file makes. Tests swap them to fail a chosen
// call with a chosen errno.
struct file_system_calls {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*pread)(int fd, void* buffer, std::size_t count, off_t offset);
  ssize_t (*pwrite)(int fd, const void* buffer, std::size_t count, off_t offset);
  int (*close)(int fd);
  int (*fstat)(int fd, struct stat* status);
  int (*ftruncate)(int fd, off_t length);
  DIR* (*opendir)(const char* path);
  dirent* (*readdir)(DIR* directory);
  int (*closedir)(DIR* directory);
  int (*fcntl)(int fd, int command, struct flock* lock);
  int (*lstat)(const char* path, struct stat* status);
  int (*nanosleep)(const struct timespec* length, struct timespec* left);
};

}  // namespace kestrovan
