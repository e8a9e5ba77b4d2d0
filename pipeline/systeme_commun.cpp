// What the system layer does alike on every system: the cause of a failure.
#include "systeme.h"

#include <cerrno>

int cause()
{
    return errno != 0 ? errno : EIO;
}
