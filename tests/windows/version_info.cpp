// version_info.exe PROGRAM: the version resource of PROGRAM as Windows reads
// it for Explorer (Properties, Details), one item a line: the file and
// product versions of the fixed part, as four numbers, then the strings of
// the table that the resource's first translation names, as NAME=VALUE.
// Exits 1, with a line on standard error, where an item is missing.
#include <windows.h>

#include <cstdio>
#include <vector>

namespace {

const char* const string_names[] = {"CompanyName",   "FileDescription",  "FileVersion", "InternalName",
                                    "LegalCopyright", "OriginalFilename", "ProductName", "ProductVersion"};

void print_version(const char* name, DWORD high, DWORD low) {
  std::printf("%s %u.%u.%u.%u\n", name, unsigned{HIWORD(high)}, unsigned{LOWORD(high)}, unsigned{HIWORD(low)},
              unsigned{LOWORD(low)});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: version_info PROGRAM\n");
    return 2;
  }
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(argv[1], &ignored);
  std::vector<char> info(size);
  if (size == 0 || !GetFileVersionInfoA(argv[1], 0, size, info.data())) {
    std::fprintf(stderr, "%s: no version resource (error %lu)\n", argv[1], GetLastError());
    return 1;
  }
  void* item = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(info.data(), "\\", &item, &length) || length < sizeof(VS_FIXEDFILEINFO)) {
    std::fprintf(stderr, "%s: no fixed file information\n", argv[1]);
    return 1;
  }
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(item);
  print_version("FileVersion", fixed->dwFileVersionMS, fixed->dwFileVersionLS);
  print_version("ProductVersion", fixed->dwProductVersionMS, fixed->dwProductVersionLS);

  if (!VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", &item, &length) || length < 4) {
    std::fprintf(stderr, "%s: no translation\n", argv[1]);
    return 1;
  }
  const auto* translation = static_cast<const WORD*>(item);
  int status = 0;
  for (const char* name : string_names) {
    char path[80];
    std::snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\%s", translation[0], translation[1], name);
    if (VerQueryValueA(info.data(), path, &item, &length) && length > 0) {
      std::printf("%s=%s\n", name, static_cast<const char*>(item));
    } else {
      std::fprintf(stderr, "%s: no %s\n", argv[1], path);
      status = 1;
    }
  }
  return status;
}
