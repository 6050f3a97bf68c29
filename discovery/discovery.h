#pragma once
// discovery/discovery.h: server discovery: the probe datagram and the network interface list.

#include "discovery/discover.h"
#include "discovery/interfaces.h"
#include "discovery/probe_packet.h"
