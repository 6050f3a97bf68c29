#pragma once
// os/log_util.h: the system log, daemon facility, under the program's own name.

// Logs text (as data, never as a format) at informational priority when informational is
// non-zero, at error priority otherwise. Opens the log on every call.
void log_to_syslog(const char *text, int informational);
