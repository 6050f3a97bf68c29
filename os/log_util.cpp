// os/log_util.cpp: one call to the system log per message.

#include "os/log_util.h"

#include <syslog.h>

void log_to_syslog(const char *text, int informational)
{
    // No identity: the system log then names the program itself.
    openlog(nullptr, 0, LOG_DAEMON);
    syslog(informational ? LOG_INFO : LOG_ERR, "%s", text);
}
