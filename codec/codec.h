#pragma once
// codec/codec.h: the wire codec's whole public interface: the stream object, tags and lengths,
// primitive values.

#include "codec/be_stream.h"
