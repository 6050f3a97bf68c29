#pragma once
// base/base.h: the base library's whole public interface: exceptions, markup, arguments, time,
// text, numbers, addresses, encodings, versions and library loading.

#include "base/address_text.h"
#include "base/arg_parser.h"
#include "base/encoding.h"
#include "base/exception.h"
#include "base/halml_parser.h"
#include "base/halml_render.h"
#include "base/library.h"
#include "base/number_text.h"
#include "base/prog_name.h"
#include "base/terminate.h"
#include "base/text_util.h"
#include "base/time_span.h"
#include "base/time_value.h"
#include "base/version.h"
