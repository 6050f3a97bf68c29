#pragma once
// discovery/discovery.h: server discovery: the probe datagram and the network interface list.
