#pragma once
// os/os.h: the portability layer's whole public interface.

#include "os/error_text.h"
#include "os/resolve.h"
#include "os/tcp_socket.h"
#include "os/file_util.h"
#include "os/log_util.h"
#include "os/process_util.h"
#include "os/udp_socket.h"
