#pragma once
// protocol/protocol.h: the message catalogue and the server probe exchange.
