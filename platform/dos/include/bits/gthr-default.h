// DOS programs have one thread: libstdc++'s single-threaded model, in place
// of the host's POSIX threads (bits/c++config.h).
#include <bits/gthr-single.h>
