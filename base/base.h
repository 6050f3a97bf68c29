#pragma once
// base/base.h: the base library's whole public interface: exceptions, markup, arguments, time,
// text, numbers, addresses, encodings, versions and library loading.

#include "base/exception.h"
#include "base/prog_name.h"
#include "base/terminate.h"
