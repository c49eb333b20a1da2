/* Runs two programs in turn, PAIRS times each, in the current directory and
 * with the same arguments, and prints for each the median CPU time (user and
 * system, in microseconds) and the median peak memory (KiB) of its runs:
 *   side_by_side PAIRS FILE PROGRAM_A PROGRAM_B [ARGUMENT...]
 * FILE is put back as it was before every run, outside the time measured.
 * The pairs alternate which program goes first, so that a machine getting
 * busier or quieter meets both alike. Each run has standard output on
 * /dev/null and a session of its own, without a terminal.
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

static int compare_longs(const void *a, const void *b) {
  const long x = *(const long *)a, y = *(const long *)b;
  return (x > y) - (x < y);
}

static long median(long *values, int count) {
  qsort(values, (size_t)count, sizeof *values, compare_longs);
  return count % 2 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2;
}

/* Copies the whole of `from` over `to`, which keeps its inode. */
static void put_back(int from, int to) {
  off_t at = 0;
  char buffer[4096];
  ssize_t got;
  if (ftruncate(to, 0) != 0) exit(1);
  while ((got = pread(from, buffer, sizeof buffer, at)) > 0) {
    if (pwrite(to, buffer, (size_t)got, at) != got) exit(1);
    at += got;
  }
  if (got < 0) exit(1);
}

static void run(char **argv, long *cpu_us, long *peak_kib) {
  const pid_t child = fork();
  if (child < 0) exit(1);
  if (child == 0) {
    const int output = open("/dev/null", O_WRONLY);
    if (output < 0 || dup2(output, 1) < 0 || setsid() < 0) _exit(126);
    close(output);
    execv(argv[0], argv);
    _exit(127);
  }
  int status;
  struct rusage usage;
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "side_by_side: %s failed\n", argv[0]);
    exit(1);
  }
  *cpu_us = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000L + usage.ru_utime.tv_usec +
            usage.ru_stime.tv_usec;
  *peak_kib = usage.ru_maxrss;
}

int main(int argc, char **argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: side_by_side PAIRS FILE PROGRAM_A PROGRAM_B [ARGUMENT...]\n");
    return 2;
  }
  const int pairs = atoi(argv[1]);
  if (pairs < 1) return 2;
  const int file = open(argv[2], O_RDWR | O_CLOEXEC);
  char pristine_name[] = "/tmp/side_by_side.XXXXXX";
  const int pristine = mkostemp(pristine_name, O_CLOEXEC);
  if (file < 0 || pristine < 0) return 1;
  unlink(pristine_name);
  put_back(file, pristine);

  /* argv[3] and argv[4] take turns in front of the arguments. */
  char *programs[2] = {argv[3], argv[4]};
  long *cpu[2], *peak[2];
  for (int p = 0; p < 2; ++p) {
    cpu[p] = calloc((size_t)pairs, sizeof(long));
    peak[p] = calloc((size_t)pairs, sizeof(long));
    if (!cpu[p] || !peak[p]) return 1;
  }
  char **command = argv + 4;
  for (int i = 0; i < pairs; ++i) {
    for (int turn = 0; turn < 2; ++turn) {
      const int p = (i + turn) % 2;
      put_back(pristine, file);
      command[0] = programs[p];
      run(command, &cpu[p][i], &peak[p][i]);
    }
  }
  put_back(pristine, file);
  for (int p = 0; p < 2; ++p) printf("%ld %ld\n", median(cpu[p], pairs), median(peak[p], pairs));
  return 0;
}
