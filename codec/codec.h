#pragma once
// codec/codec.h: the wire codec's whole public interface: the stream object, tags and lengths,
// primitive values.

#include "codec/be_stream.h"
#include "codec/bignum_value.h"
#include "codec/real_value.h"
#include "codec/socket_stream.h"
#include "codec/tags.h"
#include "codec/values.h"
