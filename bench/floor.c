/* The floor of a run: the system calls that `kestrovan X:mode M:maximum`
 * makes with its output redirected and no terminal to clear, with the same
 * bytes, and nothing else: no checks beyond what the calls need, no error
 * report, a whole maximum of 0 or more. bench/measure compares the program
 * with it; what the program costs above it is the price of its own code.
 *   floor X:MODE M:MAXIMUM      (in the game's directory)
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static void put(const char *text) { write(1, text, strlen(text)); }

/* " 551", "-32": a blank where the sign of a positive number would stand. */
static const char *number_text(long number, char *buffer) {
  char *p = buffer + 15;
  unsigned long magnitude = number < 0 ? 0ul - (unsigned long)number : (unsigned long)number;
  *p = '\0';
  do *--p = (char)('0' + magnitude % 10); while ((magnitude /= 10) != 0);
  *--p = number < 0 ? '-' : ' ';
  return p;
}

static uint32_t state = 0x050000;

/* Bits 8..23 of the state from the time of day in hundredths of a second,
 * as a float widened to double. */
static void reseed_from_clock(void) {
  struct timespec now;
  struct tm local;
  clock_gettime(CLOCK_REALTIME, &now);
  localtime_r(&now.tv_sec, &local);
  const int n = ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 100 + (int)(now.tv_nsec / 10000000);
  const double value = (float)(n / 100.0);
  uint64_t bits;
  memcpy(&bits, &value, sizeof bits);
  state = (state & 0xFFu) | ((uint32_t)(((bits >> 32) ^ (bits >> 48)) & 0xFFFF) << 8);
}

static uint32_t next_state(void) { return state = (state * 0xFD43FDu + 0xC39EC3u) & 0xFFFFFFu; }

int main(int argc, char **argv) {
  if (argc != 3) return 2;
  const long mode = atol(argv[1] + 2);
  const long maximum = atol(argv[2] + 2);
  static const char *const formations[] = {"Defensive", "Toll", "Offensive"};

  for (int fd = 0; fd <= 2; ++fd) fcntl(fd, F_GETFD);
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  isatty(1);
  const int screen = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (screen >= 0) close(screen);
  struct sigaction ignoring = {.sa_handler = SIG_IGN};
  sigaction(SIGINT, &ignoring, NULL);
  sigaction(SIGQUIT, &ignoring, NULL);

  put("Kestrovan v1.00 - A TW2002 Kestrovan Generator.\r\n");
  put("Tarnwick Support BBS: 555-0142 ");
  put("|");
  put(" (c) 2026 the Kestrovan developers\r\n");
  put("If you find this program useful, please make a donation to the author.\r\n");
  put("\r\n");
  reseed_from_clock();
  put("Opening Twdata.Dat for input/output...\r\n");

  struct flock run_lock = {.l_type = F_WRLCK, .l_whence = SEEK_SET, .l_start = 2147483647L - 1 + 126, .l_len = 1};
  unsigned char record[126];
  long sector;
  int fd;
  for (;;) {
    sector = (long)(((uint64_t)next_state() * 1001) >> 24);
    if (sector == 0) sector = 500;
    fd = open("twdata.dat", O_RDWR | O_CLOEXEC);
    if (fd < 0) return 1;
    const ssize_t got = pread(fd, record, sizeof record, 126 * sector + 19026);
    if (got < 0) return 1;
    memset(record + got, 0, sizeof record - (size_t)got);
    if (record[104] == 0 && record[105] == 0) {
      /* The run lock: the byte just past the farthest a record can reach,
       * then the record read again under it. */
      fcntl(fd, F_SETLK, &run_lock);
      const ssize_t again = pread(fd, record, sizeof record, 126 * sector + 19026);
      if (again < 0) return 1;
      memset(record + again, 0, sizeof record - (size_t)again);
      if (record[104] == 0 && record[105] == 0) break;
    }
    close(fd);
  }

  /* The lines of the accepted sector are shown once the file is closed. */
  char sector_line[128], count_text[32], sector_text[32], formation_line[128], number[16];
  strcpy(sector_line, "Sector ");
  strcat(sector_line, number_text(sector, number));
  strcat(sector_line, " Targetted for Fighter Toss\r\n");
  reseed_from_clock();
  const long count = (long)(((uint64_t)next_state() * (uint64_t)maximum) >> 24);
  record[104] = (unsigned char)(count & 0xFF);
  record[105] = (unsigned char)((count >> 8) & 0xFF);
  record[118] = (unsigned char)(mode & 0xFF);
  record[119] = (unsigned char)((mode >> 8) & 0xFF);
  memcpy(record + 43, "The Federation Claims this Sector        ", 41);
  record[42] = 41;

  strcpy(count_text, number_text(count, number));
  strcat(count_text, " ");
  strcpy(sector_text, number_text(sector, number));
  strcat(sector_text, " \r\n");
  strcpy(formation_line, "Kestrovans engaging ");
  strcat(formation_line, mode >= 0 && mode <= 2 ? formations[mode] : "");
  strcat(formation_line, " Formation.\r\n");

  record[110] = 152;
  record[111] = 0;
  pwrite(fd, record, sizeof record, 126 * sector + 19026);
  close(fd);

  put(sector_line);
  put(count_text);
  put(" Fighters invading sector ");
  put(sector_text);
  put(formation_line);
  put("\r\n");
  put("Done! \r\n");
  /* The interrupt keys stay ignored to the exit. */
  return 0;
}
