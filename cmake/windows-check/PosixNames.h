// Included ahead of every source of the Windows check. mingw-w64's C headers declare a few POSIX
// names that Windows compilers do not have; poisoned here, any use of them fails the compile.
#pragma once

#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <time.h>

#undef strcasecmp
#undef strncasecmp
#pragma GCC poison strcasecmp strncasecmp strtok_r ssize_t
