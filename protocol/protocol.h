#pragma once
// protocol/protocol.h: the message catalogue and the server probe exchange.

#include "protocol/catalogue.h"
#include "protocol/message_scheme.h"
#include "protocol/server_probe.h"
