// The command tail is the arguments as the C runtime splits the command line,
// joined again by single spaces, as on POSIX. The runtime of MinGW-w64 can
// also expand wildcards in them, as no Windows shell does: not here, so that
// "M:*" and the like reach the program as they were typed.
extern "C" {
int _dowildcard = 0;
}
